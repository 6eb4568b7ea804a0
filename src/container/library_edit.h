// What an insertion or a removal makes of a library, worked out from its
// directory alone: the directory is edited in place into the new one, and the
// edit says which ranges of the old file follow it. Executing the edit on
// files (insertion, removal) and replaying many edits in memory (the
// one-pass batches) share this code, so both produce the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "container/gsl_format.h"
#include "platform/status.h"

namespace kestav::gsl {

// A range [from, to) of the old library; bytes past its end read as zero.
struct ByteRange {
  uint64_t from = 0;
  uint64_t to = 0;
  uint64_t size() const { return to - from; }
};

struct LibraryEdit {
  std::vector<ByteRange> kept;  // old bytes that follow the new directory, in order
  uint32_t block_size = 0;      // insertion: the gob's block, appended last
  size_t present_at = 0;        // refused insertion: the entry of the same name
  // Why writing the edit would lose or garble data, as only a malformed
  // library leads to: another gob's block cut (blocks that overlap or run
  // past the fileSize), or the header and directory copied as data (offsets
  // that wrap past 4 GiB). Empty when it is safe; an unsafe edit is never
  // written (RewritePlan::Check).
  std::string unsafe;
};

// Turns `dir` into the directory of the library with the gob inserted whose
// first entry is `gob`. Only entries in front of the insertion point are
// compared with its name: a match there returns false, leaves `dir` as it
// was and sets edit->present_at.
//
// With `sorted` the caller knows the directory to be in strictly ascending
// name order, and the name is found by binary search: the same entry the
// walk would stop at, found faster.
bool InsertEntry(Directory* dir, const GslDirEntry& gob, LibraryEdit* edit, bool sorted = false);

// Turns `dir` into the directory of the library without the first entry
// named `name`; false, with `dir` unchanged, when there is none.
bool RemoveEntry(Directory* dir, std::string_view name, LibraryEdit* edit, bool sorted = false);

// True when every name sorts after the one before it.
bool StrictlyAscending(const std::vector<GslDirEntry>& entries);

}  // namespace kestav::gsl
