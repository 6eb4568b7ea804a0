// A library rewritten in the form Kestav writes: directory entries in
// ascending name order, blocks in directory order, the first right after the
// eight bytes behind the directory and each on a multiple of 32 (zeros up to
// the next one), the file ending right after the last block. A library that
// another tool wrote may be off that grid, and then no gob can be removed
// or replaced in it without cutting another's block.
//
// Every gob keeps its name, both sizes and its bytes; the header keeps its
// magic and its two free words, the eight bytes after the directory are
// kept, and fileSize becomes the new length. A library in which a gob would
// change is refused with the reason: a dataLength above dataSize (the bytes
// past dataSize belong to the gob when it is extracted, not when blocks are
// moved), blocks that overlap each other or the directory, a name listed
// twice, or a block cut short by the end of the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace kestav {

struct RepackReport {
  uint32_t gobs = 0;
  uint64_t old_length = 0, new_length = 0;
  bool changed = false;  // false: the library is in that form already
};

// Rewrites `library` in place (written beside it, synced, renamed over it)
// unless it is in that form already; with dry_run only fills the report.
// The caller holds the library's lock.
Status Repack(const std::string& library, bool dry_run, RepackReport* report);

}  // namespace kestav
