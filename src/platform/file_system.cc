#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/backup.h"
#include "platform/own_files.h"

namespace kestav::fs {

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Status CheckWritable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Status(Fault::kCannotOpen, path, errno);
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Status(Fault::kReadOnly, path);
  if (::access(path.c_str(), W_OK) != 0) return Status(Fault::kReadOnly, path, errno);
  return Status::Ok();
}

namespace {

std::string Resolve(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(random() % 1000000);
}

// The prefix of the temporary files that replace `base`; the writer's pid
// follows it.
std::string TempPrefix(const std::string& base) { return "." + base + ".new-"; }

// Removes the temporary files of replacements of `base` in `dir` whose
// writer was killed before it could rename or remove them.
void RemoveDeadWritersFiles(const std::string& dir, const std::string& base) {
  const std::string prefix = TempPrefix(base);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(e->d_name + prefix.size(), &end, 10);
    if (pid <= 0 || *end != '-' || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // still running
    const std::string path = dir + "/" + e->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(d);
}

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

AtomicReplacement::~AtomicReplacement() { Abandon(); }

void AtomicReplacement::Abandon() {
  if (!active_) return;
  writer_.Close();
  ::unlink(temp_.c_str());
  ForgetOwnFile(own_file_);
  own_file_ = -1;
  active_ = false;
}

Status AtomicReplacement::Begin(const std::string& target) {
  Abandon();
  target_ = target;
  Status s = CheckWritable(target);
  if (!s.ok()) return s;
  resolved_ = Resolve(target);
  std::string dir = DirectoryOf(resolved_);
  std::string base = resolved_.substr(resolved_.find_last_of('/') + 1);
  RemoveDeadWritersFiles(dir, base);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_ = dir + "/" + TempPrefix(base) + UniqueSuffix();
    s = writer_.Create(temp_, io::FileWriter::Mode::kExclusive);
    if (s.ok()) {
      own_file_ = RememberOwnFile(temp_);
      active_ = true;
      return s;
    }
    if (s.error_number() != EEXIST) break;
  }
  // The library stays as it is; say which file could not be replaced.
  return Status(Fault::kReadOnly, target, s.error_number());
}

Status AtomicReplacement::Commit(uint64_t expected_length) {
  if (!active_) return Status(Fault::kWriteFailed, target_, EBADF);
  Status s = writer_.Sync();
  struct stat st;
  if (s.ok() && ::fstat(writer_.fd(), &st) == 0 &&
      static_cast<uint64_t>(st.st_size) != expected_length) {
    s = Status(Fault::kWriteFailed, target_, 0,
               "the new file came out " + std::to_string(st.st_size) + " bytes long, not " +
                   std::to_string(expected_length));
  }
  if (s.ok() && ::stat(resolved_.c_str(), &st) == 0) {
    ::fchmod(writer_.fd(), st.st_mode & 07777);
    if (::geteuid() == 0) (void)!::fchown(writer_.fd(), st.st_uid, st.st_gid);
  }
  KeepFirst(s, writer_.Close());
  if (s.ok()) s = KeepBackupBeforeReplacing(resolved_);
  if (s.ok() && ::rename(temp_.c_str(), resolved_.c_str()) != 0) {
    s = Status(Fault::kWriteFailed, target_, errno);
  }
  if (!s.ok()) {
    Abandon();
    return Status(s.fault(), target_, s.error_number(), s.detail());
  }
  ForgetOwnFile(own_file_);
  own_file_ = -1;
  active_ = false;
  SyncDirectory(DirectoryOf(resolved_));
  return Status::Ok();
}

}  // namespace kestav::fs
