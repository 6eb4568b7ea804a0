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
#include "ops/pieces.h"
#include "platform/byte_stream.h"

namespace kestav {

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
  // Why the last edit could not be followed, once Insert or Remove returned
  // false: the single step's reason where it refuses the edit.
  const std::string& refusal() const { return refusal_; }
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
  std::string refusal_;
};

}  // namespace kestav
