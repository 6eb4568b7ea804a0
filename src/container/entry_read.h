// The reading side of the container: extraction of one gob and the small
// directory readers the batch operations walk a library with.
#pragma once

#include <cstdint>
#include <string>

#include "container/gsl_format.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav {

// Copies the first entry named gob_name out of library into a new gob file.
// The output is created (or cut to zero length) even when the name is not
// found, as callers of the exported function expect; an output that is the
// library itself is refused and nothing is touched.
//
// A block that reaches past the end of the library is completed with zeros,
// by growing the file rather than writing them, so that a damaged entry is
// answered at once. An entry whose gob file would pass 4 GiB (dataLength +
// 64 beyond 32 bits) cannot be written at all and is refused.
Status GetGob(const std::string& gob_name, const std::string& library,
              const std::string& gob_file);
// The same for a step that only reads the gob's records: of the part of the
// block past the end of the library, which reads as zeros, the first
// `zeros_read` bytes are written and the rest is left out. A reader that
// goes no further than that past the library's last byte reads the file
// exactly as the complete gob, yet a damaged entry's gigabytes of zeros
// are never held.
Status GetGobToRead(const std::string& gob_name, const std::string& library,
                    const std::string& gob_file, uint64_t zeros_read);

// Every zero of a block: the complete gob file.
inline constexpr uint64_t kWholeBlock = UINT64_MAX;
// Writes the gob file of `entry`, a directory entry of `library`: header,
// entry and block, of whose bytes past the end of the library the first
// `zeros` are written (kWholeBlock: all). The gob fuzz target writes into
// memory through it as the extraction writes files.
Status WriteGobOf(io::FileReader& library, const gsl::GslDirEntry& entry, io::FileWriter& out,
                  uint64_t zeros);

// The entryCount field as a signed 32-bit value; 0 when the file cannot be
// opened or is too short to hold it.
int32_t ReadEntryCount(const std::string& library);
// The same, of a library already open.
int32_t ReadEntryCount(io::FileReader& library);

// Copies the 20-byte name field of entry `index` into buffer (at least 20
// bytes). A file that cannot be opened leaves the buffer untouched; a file
// that ends early leaves the rest of it as it was.
void ReadEntryName(int32_t index, const std::string& library, char* buffer);
void ReadFirstEntryName(const std::string& gob_file, char* buffer);

}  // namespace kestav

namespace kestav {

// The name of a gob file's first entry, read and checked like every
// container (header and entry inside the file, name terminated).
Status ReadGobName(const std::string& gob_file, std::string* name);

}  // namespace kestav
