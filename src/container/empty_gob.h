// A new gob file that holds one fixed placeholder record, and a new library
// that holds no gob.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/status.h"

namespace kestav {

// Writes the 114-byte gob file named gob_name (at most 19 bytes; a longer
// name is refused). Deletes any scratch files left by earlier calls.
Status CreateEmptyGob(const std::string& gob_name, const std::string& gob_file);

// The 50 bytes of the placeholder record, the whole data block of such a gob.
std::span<const uint8_t> EmptyGobPlaceholder();

// Writes the 32-byte container of no gob: the header of a new container with
// entryCount 0 and fileSize 32, then the eight zero bytes. It is what
// removing the only gob of a gob file leaves, and insertions grow it.
Status CreateEmptyLibrary(const std::string& library_file);

}  // namespace kestav
