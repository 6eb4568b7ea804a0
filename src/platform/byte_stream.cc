/*
 * Buffered file I/O over the os layer. FileReader reads at given offsets from an open file or a
 * block of memory, and reads zeros past the end. FileWriter writes to a file through a 1 MiB
 * buffer, or appends to a memory vector. Its first error sticks in status_, and every later write
 * returns that error. CopyFrom copies a range of a reader into the memory sink, through the
 * buffer, or by kernel copy for large file-to-file ranges, then pads with zeros or extends past
 * the source's end. Reached counts the bytes handed to the system and starts writeback every
 * writeback_step_ bytes.
 */
#include "platform/byte_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/scratch_area.h"

namespace kestav::io {

namespace {

// The write buffer's size; a single write of at least this much bypasses the buffer.
constexpr size_t kBufferSize = 1 << 20;
// Shorter ranges are copied through the buffer: a kernel copy costs more per
// call than reading and writing a few pages.
constexpr uint64_t kKernelCopyMinimum = 1 << 20;

}  // namespace

// ---- FileReader -----------------------------------------------------------

FileReader::~FileReader() { Close(); }

void FileReader::Close() {
  if (handle_ != os::kNoHandle) os::Close(handle_);
  handle_ = os::kNoHandle;
  // Clearing memory_ also leaves memory mode.
  memory_ = nullptr;
}

void FileReader::OpenMemory(const std::string& name, const uint8_t* data, size_t size) {
  Close();
  // A null pointer is replaced by a static byte, so memory_ stays non-null and still marks memory
  // mode for an empty block.
  static const uint8_t kNothing = 0;
  path_ = name;
  memory_ = data ? data : &kNothing;
  size_ = size;
}

Status FileReader::Open(const std::string& path) {
  Close();
  path_ = path;
  // Another program's link planted at a scratch name is never followed.
  if (int err = os::OpenForReading(path, fs::IsScratchName(path), &handle_)) {
    handle_ = os::kNoHandle;
    return Status(Fault::kCannotOpen, path, err);
  }
  os::FileInfo info;
  int err = os::Stat(handle_, &info);
  // A directory can be opened for reading, so it is refused here as EISDIR.
  if (err == 0 && info.is_directory) err = EISDIR;
  if (err != 0) {
    Close();
    return Status(Fault::kCannotOpen, path, err);
  }
  size_ = info.size;
  device_ = info.device;
  inode_ = info.inode;
  return Status::Ok();
}

FileReader& FileReader::operator=(FileReader&& other) noexcept {
  if (this == &other) return *this;
  Close();
  // The moved-from reader is left with no handle and no memory, so its destructor closes nothing.
  handle_ = std::exchange(other.handle_, os::kNoHandle);
  memory_ = std::exchange(other.memory_, nullptr);
  size_ = other.size_;
  device_ = other.device_;
  inode_ = other.inode_;
  path_ = std::move(other.path_);
  return *this;
}

bool FileReader::SameFileAs(const FileReader& other) const {
  // Both must be open files; readers over memory never match.
  return handle_ != os::kNoHandle && other.handle_ != os::kNoHandle && device_ == other.device_ &&
         inode_ == other.inode_;
}

bool FileReader::StillNamed() const {
  // Tells whether the path still names the opened file; e.g. it is false once another file has
  // been renamed over that path.
  os::FileInfo info;
  return handle_ != os::kNoHandle && os::StatPath(path_, true, &info) == 0 &&
         info.device == device_ && info.inode == inode_;
}

Status FileReader::ReadAt(uint64_t offset, void* buf, size_t len) {
  if (len == 0) return Status::Ok();
  auto* out = static_cast<uint8_t*>(buf);
  size_t done = 0;
  // Memory is copied up to its end and the rest zero-filled; e.g. 10 bytes at offset 95 of a
  // 100-byte block give 5 bytes of data and 5 zeros.
  if (memory_ != nullptr && offset < size_) {
    done = static_cast<size_t>(std::min<uint64_t>(len, size_ - offset));
    std::memcpy(out, memory_ + offset, done);
  }
  // Files are read in a loop because a read may return fewer bytes than asked for.
  while (done < len && memory_ == nullptr) {
    size_t got = 0;
    if (int err = os::ReadAt(handle_, offset + done, out + done, len - done, &got)) {
      return Status(Fault::kReadFailed, path_, err);
    }
    if (got == 0) break;  // end of file: the rest reads as zero
    done += got;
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
  if (handle_ != os::kNoHandle) os::Close(handle_);
}

Status FileWriter::Fail(Fault fault, int err) {
  // Only the first error is kept; later failures return it unchanged.
  if (status_.ok()) status_ = Status(fault, path_, err);
  return status_;
}

void FileWriter::CreateInMemory(const std::string& name, std::vector<uint8_t>* sink) {
  path_ = name;
  status_ = Status::Ok();
  position_ = 0;
  buffered_ = 0;
  sink_ = sink;
}

Status FileWriter::Create(const std::string& path, Mode mode) {
  path_ = path;
  sink_ = nullptr;
  status_ = Status::Ok();
  position_ = 0;
  buffered_ = 0;
  handed_ = written_back_ = 0;
  const bool scratch = fs::IsScratchName(path);
  // A scratch name is never opened in place: kReplace becomes kFresh, which unlinks any existing
  // entry and creates exclusively, so an existing link there is not written through.
  if (scratch && mode == Mode::kReplace) mode = Mode::kFresh;
  os::Create how = os::Create::kTruncate;
  if (mode == Mode::kFresh) {
    os::Unlink(path);  // unlinking a link removes the link, never the file it names
    how = os::Create::kExclusive;
  } else if (mode == Mode::kExclusive) {
    how = os::Create::kExclusive;
  }
  if (int err = os::OpenForWriting(path, how, &handle_)) {
    handle_ = os::kNoHandle;
    return Fail(Fault::kCannotCreate, err);
  }
  if (scratch) fs::NoteScratchFileMade(path);
  return Status::Ok();
}

Status FileWriter::WriteRaw(const uint8_t* data, size_t len) {
  if (sink_) {
    sink_->insert(sink_->end(), data, data + len);
    return Status::Ok();
  }
  while (len > 0) {
    size_t put = 0;
    if (int err = os::Write(handle_, data, len, &put)) return Fail(Fault::kWriteFailed, err);
    data += put;
    len -= put;
    Reached(put);
  }
  return Status::Ok();
}

void FileWriter::Reached(uint64_t bytes) {
  handed_ += bytes;
  // e.g. with a step of 8 MiB, writeback starts each time another 8 MiB has been handed over since
  // the last start; a step of 0 turns it off.
  if (writeback_step_ == 0 || handed_ - written_back_ < writeback_step_) return;
  os::StartWriteback(handle_, written_back_, handed_ - written_back_);
  written_back_ = handed_;
}

Status FileWriter::Flush() {
  if (!status_.ok()) return status_;
  if (!is_open()) return Fail(Fault::kWriteFailed, EBADF);
  if (buffered_ > 0) {
    size_t n = buffered_;
    // buffered_ is cleared before the write, so the same bytes are never sent twice.
    buffered_ = 0;
    return WriteRaw(buffer_.get(), n);
  }
  return Status::Ok();
}

Status FileWriter::Write(const void* data, size_t len) {
  if (!status_.ok()) return status_;
  if (!is_open()) return Fail(Fault::kWriteFailed, EBADF);
  if (len == 0) return Status::Ok();
  const auto* bytes = static_cast<const uint8_t*>(data);
  // position_ counts every accepted byte, whether buffered or written out.
  position_ += len;
  if (sink_) return WriteRaw(bytes, len);  // memory needs no buffer
  // A write of at least a full buffer goes straight out, after a flush that keeps the bytes in
  // order.
  if (len >= kBufferSize) {
    Status s = Flush();
    if (!s.ok()) return s;
    return WriteRaw(bytes, len);
  }
  if (!buffer_) buffer_.reset(new uint8_t[kBufferSize]);
  // Flushes only when the bytes would not fit; e.g. 600 KiB buffered plus a 500 KiB write flushes
  // the 600 KiB first, then buffers the 500 KiB.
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
  // Stops as soon as a write fails; status_ holds the reason.
  while (count > 0 && status_.ok()) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, sizeof kZeros));
    Write(kZeros, n);
    count -= n;
  }
  return status_;
}

// Lets the kernel move the bytes (no copy through user space); falls back to
// reading and writing where the file systems or the system do not allow it.
Status FileWriter::CopyByKernel(FileReader& src, uint64_t offset, uint64_t len) {
  uint64_t in_off = offset;
  while (len > 0) {
    // Each kernel call moves at most writeback_step_ bytes, so writeback can start between calls,
    // or at most 1 GiB when writeback is off.
    const uint64_t most = writeback_step_ ? writeback_step_ : uint64_t{1} << 30;
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(len, most));
    size_t copied = 0;
    int err = os::CopyRange(src.handle(), &in_off, handle_, chunk, &copied);
    // These errors mean the kernel cannot copy between these files, so the rest goes through the
    // buffer instead of failing.
    if (err == EXDEV || err == EINVAL || err == ENOSYS || err == EOPNOTSUPP || err == EBADF ||
        err == ETXTBSY) {
      break;  // fall back to the buffered copy below
    }
    if (err != 0) return Fail(Fault::kWriteFailed, err);
    if (copied == 0) break;  // the source ended early; zeros follow
    len -= copied;
    Reached(copied);
  }
  if (len == 0) return Status::Ok();
  // Whatever is left: copied through the buffer (zero-filled past the end).
  uint64_t pos = in_off;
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

Status FileWriter::CopyIntoMemory(FileReader& src, uint64_t offset, uint64_t len) {
  const size_t at = sink_->size();
  // The vector grows by len and the reader fills it, including any zeros past the source's end.
  sink_->resize(at + len);
  Status s = src.ReadAt(offset, sink_->data() + at, len);
  if (!s.ok()) {
    status_ = s;
    return s;
  }
  position_ += len;
  return s;
}

// Reads straight into the write buffer: one copy, no allocation.
Status FileWriter::CopyThroughBuffer(FileReader& src, uint64_t offset, uint64_t len) {
  if (!buffer_) buffer_.reset(new uint8_t[kBufferSize]);
  while (len > 0) {
    // Flushes only a full buffer, so small copies join bytes that are already buffered.
    if (buffered_ == kBufferSize) {
      Status s = Flush();
      if (!s.ok()) return s;
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(len, kBufferSize - buffered_));
    Status s = src.ReadAt(offset, buffer_.get() + buffered_, n);
    if (!s.ok()) {
      status_ = s;
      return s;
    }
    buffered_ += n;
    position_ += n;
    offset += n;
    len -= n;
  }
  return Status::Ok();
}

Status FileWriter::CopyFrom(FileReader& src, uint64_t offset, uint64_t len, PastEnd past_end) {
  if (!status_.ok()) return status_;
  if (!is_open()) return Fail(Fault::kWriteFailed, EBADF);
  // The part that lies inside the source, then the zeros past its end.
  uint64_t inside = offset >= src.size() ? 0 : std::min<uint64_t>(len, src.size() - offset);
  const bool both_files = src.handle() != os::kNoHandle && handle_ != os::kNoHandle;
  Status s;
  if (sink_) {
    s = CopyIntoMemory(src, offset, inside);
  } else if (inside >= kKernelCopyMinimum && both_files) {
    s = Flush();
    // position_ advances for the whole range up front, because CopyByKernel does not go through
    // Write.
    position_ += inside;
    if (s.ok()) s = CopyByKernel(src, offset, inside);
  } else {
    s = CopyThroughBuffer(src, offset, inside);
  }
  if (!s.ok()) return s;
  const uint64_t zeros = len - inside;
  if (zeros == 0) return status_;
  if (past_end == PastEnd::kWriteZeros || sink_) return WriteZeros(zeros);
  // Otherwise the file is extended without writing, leaving a hole; the flush first puts every
  // buffered byte in place before the extension.
  s = Flush();
  if (!s.ok()) return s;
  if (int err = os::Extend(handle_, position_ + zeros)) return Fail(Fault::kWriteFailed, err);
  position_ += zeros;
  // Counted as handed over, so later writeback ranges begin after the hole.
  handed_ += zeros;  // a hole: nothing to write back
  return status_;
}

Status FileWriter::Sync() {
  Status s = Flush();
  // A memory sink has nothing to sync.
  if (!s.ok() || sink_) return s;
  if (int err = os::Sync(handle_)) return Fail(Fault::kWriteFailed, err);
  return Status::Ok();
}

void FileWriter::StartWriteback() {
  // Starts writeback for everything handed over since the last start, after flushing the buffer.
  if (!Flush().ok() || sink_ || handed_ == written_back_) return;
  os::StartWriteback(handle_, written_back_, handed_ - written_back_);
  written_back_ = handed_;
}

Status FileWriter::Close() {
  if (sink_) {
    Flush();
    sink_ = nullptr;
    return status_;
  }
  // A second Close, or a Close after a failed Create, returns the stored status.
  if (handle_ == os::kNoHandle) return status_;
  Flush();
  // A failed close is recorded like any other error and returned by this call.
  if (int err = os::Close(handle_)) Fail(Fault::kWriteFailed, err);
  handle_ = os::kNoHandle;
  return status_;
}

}  // namespace kestav::io
