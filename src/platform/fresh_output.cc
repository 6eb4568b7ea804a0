#include "platform/fresh_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/own_files.h"

namespace kestav::fs {

namespace {

constexpr size_t kKeptNameBytes = 200;  // of the usual limit of 255

// The final place: the file a symbolic link points to, or the path itself.
std::string FinalPlace(const std::string& path) {
  std::error_code ec;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

Status SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status(Fault::kWriteFailed, path, errno);
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err ? Status(Fault::kWriteFailed, path, err) : Status::Ok();
}

// Moves temp to path unless path exists: a hard link fails on an existing
// name as one step; without links, a look and a rename.
int MoveIfAbsent(const std::string& temp, const std::string& path) {
  if (::link(temp.c_str(), path.c_str()) == 0) {
    ::unlink(temp.c_str());
    return 0;
  }
  if (!LinksUnsupported(errno)) return errno;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  return ::rename(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

bool LinksUnsupported(int err) {
  return err == EPERM || err == EXDEV || err == EMLINK || err == ENOTSUP || err == ENOSYS ||
         err == EOPNOTSUPP;
}

FreshOutput::~FreshOutput() { Abandon(); }

void FreshOutput::Abandon() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
  Forget();
}

void FreshOutput::Forget() {
  ForgetOwnFile(own_file_);
  own_file_ = -1;
  temp_.clear();
}

Status FreshOutput::Begin(const std::string& path) {
  Abandon();
  path_ = path;
  resolved_ = FinalPlace(path);
  const std::filesystem::path place(resolved_);
  const std::string dir = place.has_parent_path() ? place.parent_path().string() + "/" : "";
  // A name near the length limit leaves no room for the suffix: its start
  // will do, the name only has to be unique.
  const std::string base = place.filename().string().substr(0, kKeptNameBytes);
  const std::string stem = dir + "." + base + ".part-" + std::to_string(::getpid()) + "-";
  // O_EXCL makes the name ours; a name left by an earlier run is skipped.
  for (int n = 0; n < 1000; ++n) {
    std::string candidate = stem + std::to_string(n);
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      temp_ = candidate;
      own_file_ = RememberOwnFile(temp_);  // removed if the program is interrupted
      return Status::Ok();
    }
    if (errno != EEXIST) return Status(Fault::kCannotCreate, path_, errno);
  }
  return Status(Fault::kCannotCreate, path_, EEXIST);
}

Status FreshOutput::Commit(bool replace) {
  if (temp_.empty()) return Status(Fault::kWriteFailed, path_, EBADF);
  Status s = SyncFile(temp_);
  if (!s.ok()) {
    Abandon();
    return Status(s.fault(), path_, s.error_number());
  }
  int err = replace ? (::rename(temp_.c_str(), resolved_.c_str()) == 0 ? 0 : errno)
                    : MoveIfAbsent(temp_, resolved_);
  if (err != 0) {
    Abandon();
    return Status(Fault::kCannotCreate, path_, err);
  }
  Forget();
  return Status::Ok();
}

}  // namespace kestav::fs
