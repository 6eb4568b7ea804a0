// The byte-stream layer: every read and write of a file goes through here.
//
// Reads are positional and zero-filled: a byte at or beyond the end of the
// file reads as 0, so a short file yields a complete, zero-filled range.
// Writes are buffered and checked; the first error sticks and is returned by
// every later call, so a caller may write a whole file and look once at
// Close().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"
#include "platform/status.h"

namespace kestav::io {

class FileReader {
 public:
  FileReader() = default;
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;
  FileReader(FileReader&& other) noexcept { *this = std::move(other); }
  FileReader& operator=(FileReader&& other) noexcept;

  Status Open(const std::string& path);
  // Reads `size` bytes at `data` as the file named `name`: the fuzz tests
  // feed the readers from memory. The bytes must outlive the reader.
  void OpenMemory(const std::string& name, const uint8_t* data, size_t size);
  bool is_open() const { return handle_ != os::kNoHandle || memory_ != nullptr; }
  void Close();

  const std::string& path() const { return path_; }
  // The length of the file when it was opened.
  uint64_t size() const { return size_; }
  // kNoHandle for bytes in memory.
  os::Handle handle() const { return handle_; }
  // Whether two open readers read one file (through two names, or a link).
  bool SameFileAs(const FileReader& other) const;
  // Whether path() still leads to the file that was opened: another
  // process may have put a new file in its place since.
  bool StillNamed() const;

  // Fills buf with len bytes from offset; bytes past the end of the file are 0.
  Status ReadAt(uint64_t offset, void* buf, size_t len);
  // Reads the whole file into memory.
  Status ReadAll(std::vector<uint8_t>* out);

 private:
  os::Handle handle_ = os::kNoHandle;
  const uint8_t* memory_ = nullptr;
  uint64_t size_ = 0;
  uint64_t device_ = 0, inode_ = 0;
  std::string path_;
};

class FileWriter {
 public:
  enum class Mode {
    kReplace,   // create or cut to zero length, as the user's umask allows;
                // a scratch name (scratch_area.h) is always made as kFresh
    kFresh,     // made anew: whatever stands at the name (a file, a symbolic
                // or hard link) is unlinked, then a private (0600) file is
                // created exclusively; nothing is written through a link
    kExclusive  // a new private file that must not exist yet
  };

  FileWriter();
  ~FileWriter();
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  Status Create(const std::string& path, Mode mode);
  // Appends what is written to `sink` instead of a file named `name`.
  void CreateInMemory(const std::string& name, std::vector<uint8_t>* sink);
  bool is_open() const { return handle_ != os::kNoHandle || sink_ != nullptr; }
  const std::string& path() const { return path_; }
  os::Handle handle() const { return handle_; }

  Status Write(const void* data, size_t len);
  Status Write(const std::vector<uint8_t>& bytes) { return Write(bytes.data(), bytes.size()); }
  Status WriteZeros(uint64_t count);

  // What a copy does with the bytes of its range that lie past the end of
  // the source, which read as zeros.
  enum class PastEnd {
    kWriteZeros,  // writes them
    kExtend,      // grows the file by that many zeros without writing them;
                  // only for the last bytes of a file
  };
  // Appends len bytes of src from offset; bytes past the end of src are 0.
  Status CopyFrom(FileReader& src, uint64_t offset, uint64_t len,
                  PastEnd past_end = PastEnd::kWriteZeros);

  // Bytes accepted so far.
  uint64_t position() const { return position_; }
  const Status& status() const { return status_; }

  Status Flush();
  Status Sync();    // Flush, then fsync.
  // Flush, then let the system start writing out the data it has not been
  // asked to write yet (a hint).
  void StartWriteback();
  // From now on, lets the system start writing the data out whenever
  // `step` more bytes have reached the file, each range once, so that the
  // disk works while the rest is written: for a file that is synced when
  // complete. 0 leaves it all to the sync.
  void StartWritebackEvery(uint64_t step) { writeback_step_ = step; }
  Status Close();   // Flush and close; the first error of the file's life.

 private:
  Status Fail(Fault fault, int err);
  Status WriteRaw(const uint8_t* data, size_t len);
  Status CopyByKernel(FileReader& src, uint64_t offset, uint64_t len);
  Status CopyThroughBuffer(FileReader& src, uint64_t offset, uint64_t len);
  Status CopyIntoMemory(FileReader& src, uint64_t offset, uint64_t len);
  void Reached(uint64_t bytes);  // bytes handed to the system

  os::Handle handle_ = os::kNoHandle;
  std::vector<uint8_t>* sink_ = nullptr;
  std::string path_;
  std::unique_ptr<uint8_t[]> buffer_;  // left uninitialised: only what is written is read
  size_t buffered_ = 0;
  uint64_t position_ = 0;
  uint64_t writeback_step_ = 0;     // 0: no writeback started on the way
  uint64_t handed_ = 0;             // bytes handed to the system: the file position
  uint64_t written_back_ = 0;       // where the range not yet written back begins
  Status status_;
};

}  // namespace kestav::io
