// The hash of a gob's block as a record of layers names it (record.h).
#pragma once

#include <cstdint>
#include <vector>

#include "container/gsl_format.h"
#include "layers/record.h"
#include "ops/virtual_library.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::layers {

// The Block of an entry with these sizes whose dataSize bytes are `pieces`
// (of files[i] for Piece::file i; zeros past the end of a file).
Status HashBlock(uint32_t size, uint32_t length, const std::vector<Piece>& pieces,
                 const std::vector<io::FileReader*>& files, Block* out);

// The block of `entry` as `file` holds it: dataSize bytes from dataOffset.
Status HashEntryBlock(io::FileReader& file, uint32_t offset, uint32_t size, uint32_t length,
                      Block* out);

// The fingerprint of a library whose directory `dir` was read from `file`:
// its length and the SHA-256 of its header and directory as they stand.
Status DirectoryFingerprint(const io::FileReader& file, const gsl::Directory& dir,
                            Fingerprint* out);

}  // namespace kestav::layers
