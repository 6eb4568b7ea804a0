// A library's data area described as runs of other files' bytes, so that a
// long run of edits can be replayed in memory and the result written once.
#pragma once

#include <cstdint>
#include <vector>

#include "container/gsl_format.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav {

// A run of bytes: `length` bytes of file `file` from `offset`, or zeros when
// file is kZeros. Bytes past the end of a file are zeros.
struct Piece {
  static constexpr int kZeros = -1;
  int file = kZeros;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Appends a piece, joining it to the last one when they continue each other.
void AppendPiece(std::vector<Piece>* pieces, Piece p);

// The `length` bytes of `file` at `offset`, as pieces: the part inside the
// file, then zeros.
std::vector<Piece> FilePieces(int file, uint64_t file_size, uint64_t offset, uint64_t length);

uint64_t TotalLength(const std::vector<Piece>& pieces);

// The block that extracting the entry `first` from `file` and inserting the
// gob file yields: dataSize bytes, of which the first dataLength (at most)
// come from the file and the rest are zeros.
std::vector<Piece> ExtractedBlock(const gsl::GslDirEntry& first, int file, uint64_t file_size);

// Writes one piece; files[i] is the reader for Piece::file i.
Status WritePiece(io::FileWriter& out, const Piece& p, const std::vector<io::FileReader*>& files);

}  // namespace kestav
