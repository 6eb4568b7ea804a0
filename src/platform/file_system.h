// File services of the operating system that the operations rely on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::fs {

// Deletes a file; a failure (a missing file included) is ignored.
void RemoveFile(const std::string& path);

bool FileExists(const std::string& path);

// True when both paths name one existing file (links and other spellings of
// the path included).
bool SameFile(const std::string& a, const std::string& b);

// The directory part of a path ("." without one) and the name after it.
std::string DirectoryOf(const std::string& path);
std::string BaseName(const std::string& path);
// `name` in the directory `dir`, with the system's separator.
std::string JoinPath(const std::string& dir, const std::string& name);
// The path with links and "." / ".." resolved; the path itself on failure.
std::string ResolvedPath(const std::string& path);

// Fails with kReadOnly when the file may not be written: its mode has no
// write bit (even for root, as a read-only attribute would), or the system
// refuses write access.
Status CheckWritable(const std::string& path);

// A file's length and the time of its last change: what tells whether it
// changed since it was read.
struct FileStamp {
  uint64_t size = 0;
  int64_t modified = 0;
  bool operator==(const FileStamp&) const = default;
};
// False when the file cannot be looked at.
bool StampOf(const std::string& path, FileStamp* out);

// The step in which a replacement's data is handed to the disk while the
// rest is written (8 MiB; 0 leaves it all to the sync). For measurements.
void SetReplacementWritebackStep(uint64_t bytes);

// The end of writing a new file that is to be renamed into place: syncs it,
// checks that it holds exactly `expected_length` bytes, gives it the
// permissions (and, for root, the owner) of `permissions_of` when that file
// exists, and closes it. The first failure, naming `shown`.
Status FinishNewFile(io::FileWriter& writer, uint64_t expected_length,
                     const std::string& permissions_of, const std::string& shown);

// A name beside `file` that nothing uses: ".NAME.new-PID-…". Such names of
// writers that were killed are removed by the next replacement of `file`.
std::string FreshNameBeside(const std::string& file);

// Replaces an existing file as one step: the new content goes to a fresh file
// beside it, which is synced, given the old file's permissions and renamed
// over it. A crash leaves either the old or the new file. A symbolic link is
// kept: the file it points to is replaced. Inside a BackupScope the replaced
// file is kept as NAME.bak (backup.h).
//
// The fresh file is named ".NAME.new-PID-…". Begin() removes such files that
// a writer left when it was killed (its process no longer exists).
class AtomicReplacement {
 public:
  AtomicReplacement() = default;
  ~AtomicReplacement();  // abandons an uncommitted replacement
  AtomicReplacement(const AtomicReplacement&) = delete;
  AtomicReplacement& operator=(const AtomicReplacement&) = delete;

  Status Begin(const std::string& target);
  io::FileWriter& writer() { return writer_; }
  // Renames the new file over the target once it is synced and holds exactly
  // `expected_length` bytes; otherwise abandons it and fails.
  Status Commit(uint64_t expected_length);
  void Abandon();

 private:
  std::string target_;    // as the caller named it, for messages
  std::string resolved_;  // the file that is replaced
  std::string temp_;
  io::FileWriter writer_;
  int own_file_ = -1;     // the temporary file, removed on interruption
  bool active_ = false;
};

}  // namespace kestav::fs
