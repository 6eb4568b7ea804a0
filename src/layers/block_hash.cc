#include "layers/block_hash.h"

#include <algorithm>
#include <cerrno>

#include "container/gsl_format.h"

namespace kestav::layers {

namespace {

constexpr size_t kChunk = 256 << 10;

}  // namespace

Status HashBlock(uint32_t size, uint32_t length, const std::vector<Piece>& pieces,
                 const std::vector<io::FileReader*>& files, Block* out) {
  hash::Sha256 sha;
  uint8_t sizes[8];
  gsl::StoreLE32(sizes, size);
  gsl::StoreLE32(sizes + 4, length);
  sha.Update(sizes, sizeof sizes);
  std::vector<uint8_t> buffer;
  uint64_t total = 0;
  for (const Piece& p : pieces) {
    total += p.length;
    for (uint64_t done = 0; done < p.length;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunk, p.length - done));
      buffer.assign(n, 0);
      if (p.file != Piece::kZeros) {
        Status s = files[p.file]->ReadAt(p.offset + done, buffer.data(), n);
        if (!s.ok()) return s;
      }
      sha.Update(buffer.data(), n);
      done += n;
    }
  }
  if (total != size) return Status(Fault::kReadFailed, "", EINVAL, "a block of the wrong length");
  Block block;
  block.present = true;
  block.size = size;
  block.length = length;
  if (!sha.Finish(&block.sha256)) {
    return Status(Fault::kNothingDone, "", 0, "the system could not compute SHA-256");
  }
  *out = block;
  return Status::Ok();
}

Status HashEntryBlock(io::FileReader& file, uint32_t offset, uint32_t size, uint32_t length,
                      Block* out) {
  return HashBlock(size, length, FilePieces(0, file.size(), offset, size), {&file}, out);
}

Status DirectoryFingerprint(const io::FileReader& file, const gsl::Directory& dir,
                            Fingerprint* out) {
  uint8_t head[gsl::kHeaderSize];
  dir.header.Encode(head);
  const std::vector<uint8_t> entries = gsl::EncodeEntries(dir.entries);
  hash::Sha256 sha;
  sha.Update(head, sizeof head);
  sha.Update(entries.data(), entries.size());
  Fingerprint f;
  f.size = file.size();
  if (!sha.Finish(&f.directory)) {
    return Status(Fault::kNothingDone, file.path(), 0, "the system could not compute SHA-256");
  }
  *out = f;
  return Status::Ok();
}

}  // namespace kestav::layers
