/*
 * Helpers over POSIX calls for temporary paths and for checks of existence, identity and
 * writability, plus AtomicReplacement, which writes a new file beside a target and renames it over
 * the target. Begin checks the target, resolves it through links, and creates a uniquely named
 * hidden file in the same directory. The caller then writes through writer(). Commit syncs that
 * file, copies the old mode (and the owner when running as root), asks the backup code to keep the
 * old file, renames, and syncs the directory. Abandon, which the destructor also runs, closes and
 * unlinks the temporary file while one is active.
 */
#include "ops/platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

#include "ops/platform/backup.h"

namespace kestav::fs {

// Takes the first of TEMP, TMP and TMPDIR that is set and non-empty, else /tmp, and returns it
// with a trailing slash; e.g. TMPDIR=/var/x gives /var/x/.
std::string TemporaryDirectory() {
  std::string dir = "/tmp";
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      dir = value;
      break;
    }
  }
  if (dir.back() != '/') dir += '/';
  return dir;
}

// The result of unlink is ignored, so a missing file is not reported.
void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Compares device and inode, so two spellings of one file, or a link and its target, match; it is
// false when either path cannot be stat'ed.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Gives kReadOnly when no write bit is set at all, even where access() would allow root to write;
// otherwise access() decides for the calling user.
Status CheckWritable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status(Fault::kCannotOpen, path, errno);
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Status(Fault::kReadOnly, path);
  if (::access(path.c_str(), W_OK) != 0) return Status(Fault::kReadOnly, path, errno);
  return Status::Ok();
}

namespace {

// Falls back to the path unchanged when realpath fails, e.g. for a dangling link.
std::string Resolve(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

// e.g. a/b/c gives a/b, /c gives /, and c gives a single dot.
std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The process id and a counter keep names distinct within this process; the random part makes
// clashes between processes unlikely.
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 1000000);
}

// Syncing the directory makes the renamed entry durable; failures here are ignored because the
// data itself is already in place.
void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

AtomicReplacement::~AtomicReplacement() { Abandon(); }

// Does nothing unless a temporary file is active, so it may run both explicitly and from the
// destructor.
void AtomicReplacement::Abandon() {
  if (!active_) return;
  writer_.Close();
  ::unlink(temp_.c_str());
  active_ = false;
}

// Works on the resolved path, so the file a symbolic link points to is replaced rather than the
// link; the temporary file goes in that same directory, so the later rename stays on one file
// system.
Status AtomicReplacement::Begin(const std::string& target) {
  Abandon();
  target_ = target;
  Status s = CheckWritable(target);
  if (!s.ok()) return s;
  resolved_ = Resolve(target);
  std::string dir = DirectoryOf(resolved_);
  std::string base = resolved_.substr(resolved_.find_last_of('/') + 1);
  // Exclusive creation fails with EEXIST on a name clash; only that error leads to a fresh name,
  // for up to 100 tries.
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = dir + "/." + base + ".new-" + UniqueSuffix();
    s = writer_.Create(temp_, io::FileWriter::Mode::kExclusive);
    if (s.ok()) {
      active_ = true;
      return s;
    }
    if (s.error_number() != EEXIST) break;
  }
  // The library stays as it is; say which file could not be replaced.
  return Status(Fault::kReadOnly, target, s.error_number());
}

Status AtomicReplacement::Commit() {
  // Commit without a successful Begin reports EBADF against the target.
  if (!active_) return Status(Fault::kWriteFailed, target_, EBADF);
  Status s = writer_.Sync();
  struct stat st;
  // Permission bits come from the file being replaced, and a failed chmod is ignored; ownership is
  // copied only for root, who alone may give the file away.
  if (s.ok() && ::stat(resolved_.c_str(), &st) == 0) {
    ::fchmod(writer_.fd(), st.st_mode & 07777);
    if (::geteuid() == 0) (void)!::fchown(writer_.fd(), st.st_uid, st.st_gid);
  }
  KeepFirst(s, writer_.Close());
  // The backup is taken only after the new file is complete and closed, and before the rename; if
  // it fails, the target stays as it was.
  if (s.ok()) s = KeepBackupBeforeReplacing(resolved_);
  if (s.ok() && ::rename(temp_.c_str(), resolved_.c_str()) != 0) {
    s = Status(Fault::kWriteFailed, target_, errno);
  }
  // On any failure the temporary file is removed, and the error is reported against the path the
  // caller gave, not the resolved one.
  if (!s.ok()) {
    ::unlink(temp_.c_str());
    active_ = false;
    return Status(s.fault(), target_, s.error_number(), s.detail());
  }
  active_ = false;
  SyncDirectory(DirectoryOf(resolved_));
  return Status::Ok();
}

Status ReplaceWithCopyOf(const std::string& target, const std::string& source) {
  io::FileReader in;
  Status s = in.Open(source);
  if (!s.ok()) return s;
  AtomicReplacement replacement;
  s = replacement.Begin(target);
  if (!s.ok()) return s;
  replacement.writer().CopyFrom(in, 0, in.size());
  return replacement.Commit();
}

}  // namespace kestav::fs
