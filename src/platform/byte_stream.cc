#include "platform/byte_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/scratch_area.h"

namespace kestav::io {

namespace {

constexpr size_t kBufferSize = 1 << 20;
// Shorter ranges are copied through the buffer: a kernel copy costs more per
// call than reading and writing a few pages.
constexpr uint64_t kKernelCopyMinimum = 1 << 20;

// Bytes still allowed before an injected failure; negative: no fault.
std::atomic<int64_t> g_fault_budget{-1};
std::atomic<int> g_fault_errno{0};

bool FaultInjected() { return g_fault_budget.load() >= 0; }

// How much of a write of len bytes may pass before the injected fault.
size_t AllowedByFault(size_t len) {
  int64_t budget = g_fault_budget.load();
  if (budget < 0) return len;
  size_t allowed = std::min<uint64_t>(len, static_cast<uint64_t>(budget));
  g_fault_budget.store(budget - static_cast<int64_t>(allowed));
  return allowed;
}

}  // namespace

void InjectWriteFault(uint64_t bytes, int err) {
  g_fault_errno.store(err);
  g_fault_budget.store(static_cast<int64_t>(bytes));
}

void ClearWriteFault() { g_fault_budget.store(-1); }

// ---- FileReader -----------------------------------------------------------

FileReader::~FileReader() { Close(); }

void FileReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status FileReader::Open(const std::string& path) {
  Close();
  path_ = path;
  // Another program's link planted at a scratch name is never followed.
  const int no_follow = fs::IsScratchName(path) ? O_NOFOLLOW : 0;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | no_follow);
  if (fd_ < 0) return Status(Fault::kCannotOpen, path, errno);
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    int err = errno;
    Close();
    return Status(Fault::kCannotOpen, path, err);
  }
  if (S_ISDIR(st.st_mode)) {
    Close();
    return Status(Fault::kCannotOpen, path, EISDIR);
  }
  size_ = static_cast<uint64_t>(st.st_size);
  return Status::Ok();
}

Status FileReader::ReadAt(uint64_t offset, void* buf, size_t len) {
  if (len == 0) return Status::Ok();
  auto* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  while (done < len) {
    ssize_t got = ::pread(fd_, out + done, len - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return Status(Fault::kReadFailed, path_, errno);
    }
    if (got == 0) break;  // end of file: the rest reads as zero
    done += static_cast<size_t>(got);
  }
  std::memset(out + done, 0, len - done);
  return Status::Ok();
}

Status FileReader::ReadAll(std::vector<uint8_t>* out) {
  out->resize(size_);
  return ReadAt(0, out->data(), out->size());
}

// ---- FileWriter -----------------------------------------------------------

FileWriter::FileWriter() = default;

FileWriter::~FileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Status FileWriter::Fail(Fault fault, int err) {
  if (status_.ok()) status_ = Status(fault, path_, err);
  return status_;
}

Status FileWriter::Create(const std::string& path, Mode mode) {
  path_ = path;
  status_ = Status::Ok();
  position_ = 0;
  buffered_ = 0;
  const bool scratch = fs::IsScratchName(path);
  if (scratch && mode == Mode::kReplace) mode = Mode::kFresh;
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
  mode_t perms = 0666;
  switch (mode) {
    case Mode::kReplace: flags |= O_TRUNC; break;
    case Mode::kFresh:
      // Unlinking a link removes the link, never the file it names.
      ::unlink(path.c_str());
      flags |= O_EXCL | O_NOFOLLOW;
      perms = 0600;
      break;
    case Mode::kExclusive: flags |= O_EXCL | O_NOFOLLOW; perms = 0600; break;
  }
  fd_ = ::open(path.c_str(), flags, perms);
  if (fd_ < 0) return Fail(Fault::kCannotCreate, errno);
  if (scratch) fs::NoteScratchFileMade(path);
  return Status::Ok();
}

Status FileWriter::WriteRaw(const uint8_t* data, size_t len) {
  while (len > 0) {
    size_t allowed = AllowedByFault(len);
    if (allowed == 0) return Fail(Fault::kWriteFailed, g_fault_errno.load());
    ssize_t put = ::write(fd_, data, allowed);
    if (put < 0) {
      if (errno == EINTR) continue;
      return Fail(Fault::kWriteFailed, errno);
    }
    if (put == 0) return Fail(Fault::kWriteFailed, EIO);
    data += put;
    len -= static_cast<size_t>(put);
  }
  return Status::Ok();
}

Status FileWriter::Flush() {
  if (!status_.ok()) return status_;
  if (fd_ < 0) return Fail(Fault::kWriteFailed, EBADF);
  if (buffered_ > 0) {
    size_t n = buffered_;
    buffered_ = 0;
    return WriteRaw(buffer_.get(), n);
  }
  return Status::Ok();
}

Status FileWriter::Write(const void* data, size_t len) {
  if (!status_.ok()) return status_;
  if (fd_ < 0) return Fail(Fault::kWriteFailed, EBADF);
  if (len == 0) return Status::Ok();
  const auto* bytes = static_cast<const uint8_t*>(data);
  position_ += len;
  if (len >= kBufferSize) {
    Status s = Flush();
    if (!s.ok()) return s;
    return WriteRaw(bytes, len);
  }
  if (!buffer_) buffer_.reset(new uint8_t[kBufferSize]);
  if (buffered_ + len > kBufferSize) {
    Status s = Flush();
    if (!s.ok()) return s;
  }
  std::memcpy(buffer_.get() + buffered_, bytes, len);
  buffered_ += len;
  return Status::Ok();
}

Status FileWriter::WriteZeros(uint64_t count) {
  static const uint8_t kZeros[4096] = {};
  while (count > 0 && status_.ok()) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof kZeros));
    Write(kZeros, n);
    count -= n;
  }
  return status_;
}

// Lets the kernel move the bytes (no copy through user space); falls back to
// reading and writing where the file systems do not allow it.
Status FileWriter::CopyByKernel(FileReader& src, uint64_t offset, uint64_t len) {
  loff_t in_off = static_cast<loff_t>(offset);
  while (len > 0) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(len, 1u << 30));
    ssize_t got = ::copy_file_range(src.fd(), &in_off, fd_, nullptr, chunk, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF || errno == ETXTBSY) {
        break;  // fall back to the buffered copy below
      }
      return Fail(Fault::kWriteFailed, errno);
    }
    if (got == 0) break;  // the source ended early; zeros follow
    len -= static_cast<uint64_t>(got);
  }
  if (len == 0) return Status::Ok();
  // Whatever is left: copied through the buffer (zero-filled past the end).
  uint64_t pos = static_cast<uint64_t>(in_off);
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(len, kBufferSize)));
  while (len > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(len, chunk.size()));
    Status s = src.ReadAt(pos, chunk.data(), n);
    if (!s.ok()) {
      status_ = s;
      return s;
    }
    s = WriteRaw(chunk.data(), n);
    if (!s.ok()) return s;
    pos += n;
    len -= n;
  }
  return Status::Ok();
}

Status FileWriter::CopyFrom(FileReader& src, uint64_t offset, uint64_t len) {
  if (!status_.ok()) return status_;
  if (fd_ < 0) return Fail(Fault::kWriteFailed, EBADF);
  // The part that lies inside the source, then the zeros past its end.
  uint64_t inside = offset >= src.size() ? 0 : std::min<uint64_t>(len, src.size() - offset);
  if (inside >= kKernelCopyMinimum && !FaultInjected()) {
    Status s = Flush();
    if (!s.ok()) return s;
    position_ += inside;
    s = CopyByKernel(src, offset, inside);
    if (!s.ok()) return s;
  } else {
    // Read straight into the write buffer: one copy, no allocation.
    if (!buffer_) buffer_.reset(new uint8_t[kBufferSize]);
    uint64_t pos = offset, left = inside;
    while (left > 0) {
      if (buffered_ == kBufferSize) {
        Status s = Flush();
        if (!s.ok()) return s;
      }
      size_t n = static_cast<size_t>(std::min<uint64_t>(left, kBufferSize - buffered_));
      Status s = src.ReadAt(pos, buffer_.get() + buffered_, n);
      if (!s.ok()) {
        status_ = s;
        return s;
      }
      buffered_ += n;
      position_ += n;
      pos += n;
      left -= n;
    }
  }
  return WriteZeros(len - inside);
}

Status FileWriter::Sync() {
  Status s = Flush();
  if (!s.ok()) return s;
  if (::fsync(fd_) != 0) return Fail(Fault::kWriteFailed, errno);
  return Status::Ok();
}

Status FileWriter::Close() {
  if (fd_ < 0) return status_;
  Flush();
  if (::close(fd_) != 0) Fail(Fault::kWriteFailed, errno);
  fd_ = -1;
  return status_;
}

}  // namespace kestav::io
