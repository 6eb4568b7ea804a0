// A library held as its directory and a list of pieces of other files, so that
// a long run of insertions and removals can be replayed in memory and the
// result written once. The edits are the ones the single-gob operations
// execute on files, so the bytes come out the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "container/gsl_format.h"
#include "container/library_edit.h"
#include "platform/byte_stream.h"

namespace kestav {

// A run of bytes: `length` bytes of file `file` from `offset`, or zeros when
// file is kZeros. Bytes past the end of a file are zeros.
struct Piece {
  static constexpr int kZeros = -1;
  int file = kZeros;
  uint64_t offset = 0;
  uint64_t length = 0;
};

class VirtualLibrary {
 public:
  // Starts from the container `dir` read from file `file` of `file_size` bytes.
  void Load(const gsl::Directory& dir, int file, uint64_t file_size);
  // Starts from a gob file: header, one entry, eight zeros, then `block`.
  void LoadGob(const gsl::GslDirEntry& entry, const std::vector<Piece>& block);

  // Replays the insertion of the gob whose entry is `gob` and whose data is
  // `block`; *inserted is false when its name was found in front of the
  // insertion point (nothing changes then). Replays the removal of the first
  // entry named `name`; *removed is false when there is none.
  // Both return false when the edit would read the header or directory of
  // the old file, which the model does not hold, or is unsafe or would give
  // a header whose fileSize is not the new length, which the single steps
  // refuse to write; the model is then spoilt and must be dropped.
  bool Insert(const gsl::GslDirEntry& gob, const std::vector<Piece>& block, bool* inserted);
  bool Remove(std::string_view name, bool* removed);

  const gsl::Directory& directory() const { return dir_; }
  uint64_t length() const { return dir_.End() + data_length_; }

  // Writes the whole library; files[i] is the reader for Piece::file i.
  Status WriteTo(io::FileWriter& out, const std::vector<io::FileReader*>& files) const;

 private:
  void Slice(uint64_t from, uint64_t to, std::vector<Piece>* out) const;
  bool Replay(uint64_t old_end, const std::vector<Piece>& block);

  gsl::Directory dir_;
  // The directory is in strictly ascending name order. Edits keep it so:
  // a removal keeps the order, an insertion goes to its place or is refused.
  bool sorted_ = false;
  std::vector<Piece> data_;  // the bytes that follow the directory
  uint64_t data_length_ = 0;
  gsl::LibraryEdit edit_;    // the edit in hand, kept to reuse its buffers
};

// The `length` bytes of `file` at `offset`, as pieces: the part inside the
// file, then zeros.
std::vector<Piece> FilePieces(int file, uint64_t file_size, uint64_t offset, uint64_t length);

// The block that extracting the entry `first` from `file` and inserting the
// gob file yields: dataSize bytes, of which the first dataLength (at most)
// come from the file and the rest are zeros.
std::vector<Piece> ExtractedBlock(const gsl::GslDirEntry& first, int file, uint64_t file_size);

// Replaces `target` by `library` in one step (fs::AtomicReplacement).
// Closes the readers first: Windows replaces no file that is open.
Status WriteReplacement(const std::string& target, const VirtualLibrary& library,
                        const std::vector<io::FileReader*>& files);

}  // namespace kestav
