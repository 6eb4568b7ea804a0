#include "ops/pieces.h"

#include <algorithm>

namespace kestav {

void AppendPiece(std::vector<Piece>* pieces, Piece p) {
  if (p.length == 0) return;
  if (!pieces->empty()) {
    Piece& last = pieces->back();
    if (last.file == p.file &&
        (p.file == Piece::kZeros || last.offset + last.length == p.offset)) {
      last.length += p.length;
      return;
    }
  }
  pieces->push_back(p);
}

std::vector<Piece> FilePieces(int file, uint64_t file_size, uint64_t offset, uint64_t length) {
  std::vector<Piece> pieces;
  uint64_t inside = offset >= file_size ? 0 : std::min(length, file_size - offset);
  AppendPiece(&pieces, {file, offset, inside});
  AppendPiece(&pieces, {Piece::kZeros, 0, length - inside});
  return pieces;
}

uint64_t TotalLength(const std::vector<Piece>& pieces) {
  uint64_t total = 0;
  for (const Piece& p : pieces) total += p.length;
  return total;
}

std::vector<Piece> ExtractedBlock(const gsl::GslDirEntry& first, int file, uint64_t file_size) {
  const uint64_t from_file = std::min<uint64_t>(first.dataSize, first.dataLength);
  std::vector<Piece> block = FilePieces(file, file_size, first.dataOffset, from_file);
  AppendPiece(&block, {Piece::kZeros, 0, first.dataSize - from_file});
  return block;
}

Status WritePiece(io::FileWriter& out, const Piece& p, const std::vector<io::FileReader*>& files) {
  if (p.file == Piece::kZeros) return out.WriteZeros(p.length);
  return out.CopyFrom(*files[p.file], p.offset, p.length);
}

}  // namespace kestav
