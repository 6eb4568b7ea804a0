// What an insertion or a removal makes of a library, worked out from its
// directory alone: the new header and directory, and which ranges of the old
// file follow the directory. Executing the edit on files (insertion, removal)
// and replaying many edits in memory (the one-pass batches) share this plan,
// so both produce the same bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "container/gsl_format.h"
#include "ops/platform/status.h"

namespace kestav::gsl {

// A range [from, to) of the old library; bytes past its end read as zero.
struct ByteRange {
  uint64_t from = 0;
  uint64_t to = 0;
  uint64_t size() const { return to - from; }
};

struct LibraryEdit {
  GslHeader header;                  // the new header
  std::vector<GslDirEntry> entries;  // the new directory
  std::vector<ByteRange> kept;       // old bytes that follow the directory, in order
  uint32_t block_size = 0;           // insertion: the gob's block, appended last
};

// Plans the insertion of a gob whose first entry is `gob` into `library`.
// Only entries in front of the insertion point are compared with its name:
// a match there fails with kGobPresent, and edit->entries then holds the
// entries written before it.
//
// With `sorted` the caller knows the directory to be in strictly ascending
// name order, and the name is found by binary search: the same entry the
// walk would stop at, found faster.
bool PlanInsertion(const Directory& library, const GslDirEntry& gob, LibraryEdit* edit,
                   bool sorted = false);

// Plans the removal of the first entry named `name`; false when there is none.
bool PlanRemoval(const Directory& library, std::string_view name, LibraryEdit* edit,
                 bool sorted = false);

// True when every name sorts after the one before it.
bool StrictlyAscending(const std::vector<GslDirEntry>& entries);

}  // namespace kestav::gsl
