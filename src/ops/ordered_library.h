// A library whose directory is in strictly ascending name order, held so that
// each insertion and removal of a long batch costs log n instead of a walk of
// the whole directory: the entries are kept in the order of their blocks, and
// a removal's shift of every later block is one addition to a prefix sum.
//
// It replays the same edits as VirtualLibrary (the single-gob operations'
// own arithmetic) and makes each edit's safety check, but it follows only
// libraries in which that check is local. Load() takes a library only when
//   - its names are strictly ascending;
//   - the file is at least as long as its fileSize;
//   - every entry's block starts after the directory and no later than the
//     fileSize, every block ends by the fileSize, and no two blocks overlap.
// Every library the system writes is such a library, and a safe edit keeps
// it one. Then a removal is safe exactly when no other entry starts inside
// the rounded size of the block it drops, and an insertion is always safe.
// Where Load() or an edit returns false the model is spoilt: the caller
// drops it and replays the batch on VirtualLibrary, which follows every
// library and refuses what the single steps refuse.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "container/gsl_format.h"
#include "ops/pieces.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav {

class OrderedLibrary {
 public:
  // Starts from the container `dir` read from file `file` of `file_size` bytes.
  bool Load(const gsl::Directory& dir, int file, uint64_t file_size);
  // Starts from a gob file: header, one entry, eight zeros, then `block`
  // (dataLength bytes).
  bool LoadGob(const gsl::GslDirEntry& entry, const std::vector<Piece>& block);

  // As VirtualLibrary::Insert and VirtualLibrary::Remove; false also where
  // this model cannot follow an edit that may be safe.
  bool Insert(const gsl::GslDirEntry& gob, const std::vector<Piece>& block, bool* inserted);
  bool Remove(std::string_view name, bool* removed);

  uint64_t length() const;
  // Writes the whole library; files[i] is the reader for Piece::file i.
  Status WriteTo(io::FileWriter& out, const std::vector<io::FileReader*>& files) const;

 private:
  // A run of the data area, or the place where an entry's block begins.
  struct Node {
    static constexpr uint32_t kNoEntry = UINT32_MAX;
    Piece piece;
    uint32_t entry = kNoEntry;
  };
  using NodeList = std::list<Node>;

  // Sums of the amounts added at positions before a given one (a Fenwick
  // tree), growing one position at a time.
  class PrefixSums {
   public:
    void Reset(size_t positions) { tree_.assign(positions, 0); }
    void Grow();
    void Add(size_t position, int64_t amount);
    int64_t SumBefore(size_t position) const;

   private:
    std::vector<int64_t> tree_;
  };

  // The first position at or after a given one that still holds an entry.
  class NextHeld {
   public:
    void Reset(size_t positions);
    void Grow();
    void Release(size_t position) { next_[position] = position + 1; }
    size_t Find(size_t position);  // positions() when none

   private:
    std::vector<size_t> next_;  // the last one stands for "none"
  };

  bool Start(const gsl::Directory& dir, std::vector<Piece> data);
  uint64_t DirectoryEnd() const;
  // Where the block of the entry of rank r begins, counted from the end of
  // the directory: insertions do not move it, removals before it do.
  int64_t DataOffset(size_t rank) const { return start_[rank] - shifts_.SumBefore(rank); }
  size_t AddEntry(const gsl::GslDirEntry& entry, int64_t data_offset);
  bool Cut(NodeList::iterator marker, uint64_t length);
  bool LengthAgrees() const;

  gsl::GslHeader header_;
  // By rank, the order of the blocks in the data area (the order of their
  // offsets; at one offset, empty blocks first).
  std::vector<gsl::GslDirEntry> entries_;
  std::vector<int64_t> start_;             // DataOffset() plus the shifts before it
  std::vector<NodeList::iterator> marker_;  // where the block begins in data_
  PrefixSums shifts_;                      // a removal's rounded size at its rank
  NextHeld held_;
  std::map<std::string, uint32_t, std::less<>> rank_of_;  // the directory, in name order
  NodeList data_;                          // the data area, with the entries' places
  uint64_t data_length_ = 0;
  // Until the first edit, the bytes the file holds past its fileSize: the
  // first insertion takes its padding from them, as the single step does.
  std::vector<Piece> beyond_;
  bool edited_ = false;
};

}  // namespace kestav
