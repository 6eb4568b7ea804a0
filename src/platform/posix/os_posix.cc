// The POSIX half of the operating-system layer (Linux).
#include "platform/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "platform/fault_injection.h"

namespace kestav::os {

namespace {

int Fd(Handle handle) { return static_cast<int>(handle); }

int ErrnoOf(int result) { return result == 0 ? 0 : errno; }

void Fill(const struct stat& st, FileInfo* info) {
  info->size = static_cast<uint64_t>(st.st_size);
  info->is_directory = S_ISDIR(st.st_mode);
  info->is_regular = S_ISREG(st.st_mode);
  info->is_link = S_ISLNK(st.st_mode);
  info->read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  info->owned_by_user = st.st_uid == ::geteuid();
  info->private_to_user = (st.st_mode & 077) == 0;
  info->mode = st.st_mode & 07777;
  info->owner = st.st_uid;
  info->device = st.st_dev;
  info->inode = st.st_ino;
  info->modified = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c_locale;
}

void (*g_cleanup)() = nullptr;

void HandleInterrupt(int signal_number) {
  if (g_cleanup) g_cleanup();
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

bool IsSeparator(char c) { return c == '/'; }

int OpenForReading(const std::string& path, bool no_follow, Handle* out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0));
  *out = fd;
  return fd < 0 ? errno : 0;
}

int OpenForWriting(const std::string& path, Create how, Handle* out) {
  *out = kNoHandle;
  if (int err = FaultFor(Call::kOpenForWriting, path.c_str())) return err;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  mode_t perms = 0666;
  switch (how) {
    case Create::kTruncate: flags |= O_TRUNC; break;
    case Create::kExclusive: flags |= O_EXCL | O_NOFOLLOW; perms = 0600; break;
    case Create::kExclusivePublic: flags |= O_EXCL | O_NOFOLLOW; break;
  }
  int fd = ::open(path.c_str(), flags, perms);
  if (fd < 0) return errno;
  *out = fd;
  NoteOpenedForWriting(fd, path.c_str());
  return 0;
}

int Stat(Handle handle, FileInfo* info) {
  struct stat st;
  if (::fstat(Fd(handle), &st) != 0) return errno;
  Fill(st, info);
  return 0;
}

int StatPath(const std::string& path, bool follow_links, FileInfo* info) {
  struct stat st;
  int r = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (r != 0) return errno;
  Fill(st, info);
  return 0;
}

int ReadAt(Handle handle, uint64_t offset, void* buf, size_t len, size_t* got) {
  for (;;) {
    ssize_t n = ::pread(Fd(handle), buf, len, static_cast<off_t>(offset));
    if (n >= 0) {
      *got = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int Write(Handle handle, const void* data, size_t len, size_t* put) {
  *put = 0;
  if (int err = FaultForHandle(Call::kWrite, handle)) return err;
  for (;;) {
    ssize_t n = ::write(Fd(handle), data, len);
    if (n >= 0) {
      *put = static_cast<size_t>(n);
      return n == 0 && len > 0 ? EIO : 0;
    }
    if (errno != EINTR) return errno;
  }
}

int Extend(Handle handle, uint64_t length) {
  if (int err = FaultForHandle(Call::kWrite, handle)) return err;
  if (length > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return EFBIG;
  const auto end = static_cast<off_t>(length);
  while (::ftruncate(Fd(handle), end) != 0) {
    if (errno != EINTR) return errno;
  }
  return ::lseek(Fd(handle), end, SEEK_SET) == end ? 0 : errno;
}

int CopyRange(Handle in, uint64_t* in_offset, Handle out, size_t len, size_t* copied) {
  *copied = 0;
  if (int err = FaultForHandle(Call::kKernelCopy, out)) return err;
  loff_t offset = static_cast<loff_t>(*in_offset);
  for (;;) {
    ssize_t n = ::copy_file_range(Fd(in), &offset, Fd(out), nullptr, len, 0);
    if (n >= 0) {
      *copied = static_cast<size_t>(n);
      *in_offset = static_cast<uint64_t>(offset);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int Sync(Handle handle) {
  if (int err = FaultForHandle(Call::kSync, handle)) return err;
  return ErrnoOf(::fsync(Fd(handle)));
}

void StartWriteback(Handle handle, uint64_t offset, uint64_t length) {
  ::sync_file_range(Fd(handle), static_cast<off64_t>(offset), static_cast<off64_t>(length),
                    SYNC_FILE_RANGE_WRITE);
}

int SyncFile(const std::string& path) {
  if (int err = FaultFor(Call::kSync, path.c_str())) return err;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ErrnoOf(::fsync(fd));
  ::close(fd);
  return err;
}

int Close(Handle handle) {
  const int injected = FaultForClose(handle);
  const int err = ErrnoOf(::close(Fd(handle)));
  return injected ? injected : err;
}

int CopyPermissions(Handle handle, const std::string& like) {
  struct stat st;
  if (::stat(like.c_str(), &st) != 0) return errno;
  if (::fchmod(Fd(handle), st.st_mode & 07777) != 0) return errno;
  if (::geteuid() == 0 && ::fchown(Fd(handle), st.st_uid, st.st_gid) != 0) return errno;
  return 0;
}

int Unlink(const std::string& path) {
  if (int err = FaultFor(Call::kUnlink, path.c_str())) return err;
  return ErrnoOf(::unlink(path.c_str()));
}

int Rename(const std::string& from, const std::string& to) {
  if (int err = FaultFor(Call::kRename, from.c_str())) return err;
  return ErrnoOf(::rename(from.c_str(), to.c_str()));
}

int Link(const std::string& existing, const std::string& new_name) {
  if (int err = FaultFor(Call::kLink, new_name.c_str())) return err;
  return ErrnoOf(::link(existing.c_str(), new_name.c_str()));
}

bool LinksUnsupported(int err) {
  return err == EPERM || err == EXDEV || err == EMLINK || err == ENOTSUP || err == ENOSYS ||
         err == EOPNOTSUPP;
}

int MakePrivateDirectory(const std::string& path) { return ErrnoOf(::mkdir(path.c_str(), 0700)); }

int MakeDirectory(const std::string& path) { return ErrnoOf(::mkdir(path.c_str(), 0777)); }

std::vector<std::string> ListDirectory(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(d);
  return names;
}

std::string ResolvePath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

int CheckWriteAccess(const std::string& path) { return ErrnoOf(::access(path.c_str(), W_OK)); }

void SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

int OpenLockFile(const std::string& path, uint32_t create_mode, Handle* out) {
  *out = kNoHandle;
  if (int err = FaultFor(Call::kOpenForWriting, path.c_str())) return err;
  const char* name = path.c_str();
  int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, create_mode & 07777);
  if (fd >= 0) {
    ::fchmod(fd, create_mode & 07777);  // the umask took some bits away
  } else if (errno == EEXIST) {
    fd = ::open(name, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return errno;
  *out = fd;
  return 0;
}

int TryLock(Handle handle) {
  for (;;) {
    if (::flock(Fd(handle), LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno != EINTR) return errno == EAGAIN ? EWOULDBLOCK : errno;
  }
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

int DefaultScratchDirectory(std::string* dir, std::string* why) {
  std::string tmpdir = Environment("TMPDIR");
  if (!tmpdir.empty()) {
    *dir = tmpdir.back() == '/' ? tmpdir : tmpdir + "/";
    return 0;
  }
  std::string base = Environment("XDG_RUNTIME_DIR");
  if (base.empty() || base[0] != '/') {
    base = "/tmp/kestav-" + std::to_string(::geteuid());
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  } else if (base.size() > 1 && base.back() == '/') {
    base.pop_back();
  }
  *dir = base;
  FileInfo info;
  if (int err = StatPath(base, false, &info)) return err;
  char mode[48];
  std::snprintf(mode, sizeof mode, "open to other users (mode %04o)", info.mode);
  if (info.is_link) *why = "a symbolic link";
  else if (!info.is_directory) *why = "not a directory";
  else if (!info.owned_by_user) *why = "belongs to user " + std::to_string(info.owner);
  else if (!info.private_to_user) *why = mode;
  if (!why->empty()) return EPERM;
  *dir = base + "/";
  return 0;
}

uint64_t ProcessId() { return static_cast<uint64_t>(::getpid()); }

bool ProcessAlive(uint64_t pid) {
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void UseBinaryStandardOutput() {}

void UseUtf8Console() {}

void OnInterrupt(void (*cleanup)()) {
  g_cleanup = cleanup;
  struct sigaction action {};
  action.sa_handler = HandleInterrupt;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&action.sa_mask, signal_number);  // one handler run at a time
  }
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the program was started to ignore (nohup) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
}

void UnlinkFromHandler(const char* path) { ::unlink(path); }

int FormatInCLocale(char* out, size_t size, const char* format, va_list args) {
  locale_t previous = CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(0);
  int n = std::vsnprintf(out, size, format, args);
  if (previous) uselocale(previous);
  return n;
}

long double ParseLongDouble(const char* text, char** end) {
  return CLocale() ? strtold_l(text, end, CLocale()) : std::strtold(text, end);
}

}  // namespace kestav::os
