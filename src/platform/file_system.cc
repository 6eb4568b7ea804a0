/*
 * Wraps the OS layer's path lookups and name handling, and builds atomic file replacement on them.
 * AtomicReplacement::Begin checks the target, resolves it, removes temporary files left by dead
 * writers and creates an exclusive file beside the resolved target. The caller writes through
 * writer(). Commit then runs FinishNewFile (sync, length check, permissions, close), keeps a
 * backup, renames the new file over the target and syncs the directory. Abandon, which the
 * destructor and a failed Commit also run, closes and unlinks the temporary file.
 */
#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/backup.h"
#include "platform/os.h"
#include "platform/own_files.h"

namespace kestav::fs {

void RemoveFile(const std::string& path) { os::Unlink(path); }

bool StampOf(const std::string& path, FileStamp* out) {
  os::FileInfo info;
  if (os::StatPath(path, true, &info) != 0) return false;
  *out = FileStamp{info.size, info.modified};
  return true;
}

bool FileExists(const std::string& path) {
  os::FileInfo info;
  return os::StatPath(path, true, &info) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  os::FileInfo ia, ib;
  if (os::StatPath(a, true, &ia) != 0 || os::StatPath(b, true, &ib) != 0) return false;
  // Whatever path was used, two lookups of one file agree on device and inode. If either lookup
  // fails, the result is false.
  return ia.device == ib.device && ia.inode == ib.inode;
}

Status CheckWritable(const std::string& path) {
  os::FileInfo info;
  // A target that cannot be looked at fails as kCannotOpen before the write checks run.
  if (int err = os::StatPath(path, true, &info)) return Status(Fault::kCannotOpen, path, err);
  if (info.read_only) return Status(Fault::kReadOnly, path);
  if (int err = os::CheckWriteAccess(path)) return Status(Fault::kReadOnly, path, err);
  return Status::Ok();
}

size_t LastSeparator(const std::string& path) {
  for (size_t i = path.size(); i > 0; --i) {
    if (os::IsSeparator(path[i - 1])) return i - 1;
  }
  return std::string::npos;
}

std::string DirectoryOf(const std::string& path) {
  size_t at = LastSeparator(path);
  if (at == std::string::npos) return ".";
  // The root keeps its separator: "/a" gives "/", "d/a" gives "d" and "a" gives ".".
  if (at == 0) return path.substr(0, 1);
  return path.substr(0, at);
}

std::string BaseName(const std::string& path) {
  size_t at = LastSeparator(path);
  return at == std::string::npos ? path : path.substr(at + 1);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  // No separator is doubled when dir already ends in one.
  return os::IsSeparator(dir.back()) ? dir + name : dir + os::kSeparator + name;
}

std::string ResolvedPath(const std::string& path) { return os::ResolvePath(path); }

namespace {

// A replacement is synced before the rename: its data goes to the disk
// while the rest is written, a few MiB at a time.
std::atomic<uint64_t> writeback_step{8 << 20};

std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  // The pid keeps apart the names of different processes and the counter those of one process.
  // With pid 4312, the third call gives "4312-2-" followed by up to six random digits.
  return std::to_string(os::ProcessId()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 1000000);
}

// The prefix of the temporary files that replace `base`; the writer's pid
// follows it.
std::string TempPrefix(const std::string& base) { return "." + base + ".new-"; }

// Removes the temporary files of replacements of `base` in `dir` whose
// writer was killed before it could rename or remove them.
void RemoveDeadWritersFiles(const std::string& dir, const std::string& base) {
  const std::string prefix = TempPrefix(base);
  for (const std::string& name : os::ListDirectory(dir)) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    // ".a.txt.new-4312-2-…" yields pid 4312. A name without digits or without a '-' after them is
    // left alone, as are this process's own files and those of a living process, which may still
    // be writing.
    unsigned long long pid = std::strtoull(name.c_str() + prefix.size(), &end, 10);
    if (pid == 0 || *end != '-' || pid == os::ProcessId() || os::ProcessAlive(pid)) continue;
    const std::string path = dir + os::kSeparator + name;
    os::FileInfo info;
    // Only regular files owned by the user are removed.
    if (os::StatPath(path, false, &info) == 0 && info.is_regular && info.owned_by_user) {
      os::Unlink(path);
    }
  }
}

}  // namespace

void SetReplacementWritebackStep(uint64_t bytes) { writeback_step = bytes; }

Status FinishNewFile(io::FileWriter& writer, uint64_t expected_length,
                     const std::string& permissions_of, const std::string& shown) {
  Status s = writer.Sync();
  os::FileInfo info;
  // A failed stat skips the length check rather than failing.
  if (s.ok() && os::Stat(writer.handle(), &info) == 0 && info.size != expected_length) {
    s = Status(Fault::kWriteFailed, shown, 0,
               "the new file came out " + std::to_string(info.size) + " bytes long, not " +
                   std::to_string(expected_length));
  }
  if (s.ok() && FileExists(permissions_of)) os::CopyPermissions(writer.handle(), permissions_of);
  // The writer is closed even after a failure. KeepFirst keeps the earlier error.
  KeepFirst(s, writer.Close());
  return s;
}

std::string FreshNameBeside(const std::string& file) {
  // "lib/a.txt" gives "lib/.a.txt.new-" followed by the unique suffix.
  return DirectoryOf(file) + os::kSeparator + TempPrefix(BaseName(file)) + UniqueSuffix();
}

AtomicReplacement::~AtomicReplacement() { Abandon(); }

void AtomicReplacement::Abandon() {
  // Inactive after a Commit or a failed Begin, so the destructor then does nothing. A close error
  // here is ignored.
  if (!active_) return;
  writer_.Close();
  os::Unlink(temp_);
  ForgetOwnFile(own_file_);
  own_file_ = -1;
  active_ = false;
}

Status AtomicReplacement::Begin(const std::string& target) {
  Abandon();
  target_ = target;
  Status s = CheckWritable(target);
  if (!s.ok()) return s;
  // The temporary file goes beside the resolved file, so a symbolic link is kept and the rename
  // stays within one directory.
  resolved_ = os::ResolvePath(target);
  RemoveDeadWritersFiles(DirectoryOf(resolved_), BaseName(resolved_));
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = FreshNameBeside(resolved_);
    s = writer_.Create(temp_, io::FileWriter::Mode::kExclusive);
    if (s.ok()) {
      // Set only once the file exists; the step is read from the shared setting at each Begin.
      writer_.StartWritebackEvery(writeback_step);
      own_file_ = RememberOwnFile(temp_);
      active_ = true;
      return s;
    }
    // Only a name clash is retried, up to 100 times with fresh names. Any other error ends the
    // loop.
    if (s.error_number() != EEXIST) break;
  }
  // The library stays as it is; say which file could not be replaced.
  return Status(Fault::kReadOnly, target, s.error_number());
}

Status AtomicReplacement::Commit(uint64_t expected_length) {
  if (!active_) return Status(Fault::kWriteFailed, target_, EBADF);
  Status s = FinishNewFile(writer_, expected_length, resolved_, target_);
  // The new file is synced, checked and closed before the backup and the rename, so the name holds
  // either the old file or a complete new one.
  if (s.ok()) s = KeepBackupBeforeReplacing(resolved_);
  if (s.ok()) {
    if (int err = os::Rename(temp_, resolved_)) s = Status(Fault::kWriteFailed, target_, err);
  }
  if (!s.ok()) {
    Abandon();
    // The status is rebuilt to name target_ as the caller spelled it, keeping the fault, errno and
    // detail.
    return Status(s.fault(), target_, s.error_number(), s.detail());
  }
  // Once renamed, the file is the target, so it is dropped from the files removed on interruption.
  ForgetOwnFile(own_file_);
  own_file_ = -1;
  active_ = false;
  // Syncing the directory makes the rename durable. Its result is not checked.
  os::SyncDirectory(DirectoryOf(resolved_));
  return Status::Ok();
}

}  // namespace kestav::fs
