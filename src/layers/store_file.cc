/*
 * Writes and reads store files, which keep gob blocks under a name taken from their own index. A
 * file is a 12-byte head (magic and a little-endian block count), one 68-byte index entry per
 * block, then the blocks' bytes back to back in index order. WriteStoreFile names the file by the
 * SHA-256 of the encoded index. StoreFile::Open checks the head, bounds and name before loading
 * the index, and Find rehashes a block before giving its offset.
 */
#include "layers/store_file.h"

#include <cstring>

#include "container/gsl_format.h"
#include "layers/block_hash.h"
#include "platform/file_system.h"
#include "platform/staged_file.h"

namespace kestav::layers {

namespace {

constexpr char kMagic[8] = {'K', 'S', 'T', 'S', 'T', 'O', 'R', 'E'};
constexpr size_t kHeadSize = 12;
constexpr size_t kIndexEntrySize = 68;
// More blocks than any library holds: a count past it is damage.
constexpr uint32_t kMostBlocks = 1u << 24;

// The low 32 bits go at p and the high 32 bits at p + 4.
void StoreLE64(uint8_t* p, uint64_t v) {
  gsl::StoreLE32(p, static_cast<uint32_t>(v));
  gsl::StoreLE32(p + 4, static_cast<uint32_t>(v >> 32));
}

uint64_t LoadLE64(const uint8_t* p) {
  return uint64_t{gsl::LoadLE32(p)} | uint64_t{gsl::LoadLE32(p + 4)} << 32;
}

// The magic, the count and the index of the items.
std::vector<uint8_t> EncodeIndex(const std::vector<StoreItem>& items) {
  // Zero-filled, so a name shorter than its field is padded with zeros.
  std::vector<uint8_t> bytes(kHeadSize + kIndexEntrySize * items.size(), 0);
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  gsl::StoreLE32(bytes.data() + 8, static_cast<uint32_t>(items.size()));
  // Blocks start right after the index: with two items the first lies at 12 + 2 * 68 = 148 and the
  // second at 148 plus the first's size.
  uint64_t offset = bytes.size();
  for (size_t i = 0; i < items.size(); ++i) {
    uint8_t* entry = bytes.data() + kHeadSize + kIndexEntrySize * i;
    std::memcpy(entry, items[i].name.data(), std::min<size_t>(items[i].name.size(), gsl::kNameSize - 1));
    gsl::StoreLE32(entry + 20, items[i].block.size);
    gsl::StoreLE32(entry + 24, items[i].block.length);
    StoreLE64(entry + 28, offset);
    std::memcpy(entry + 36, items[i].block.sha256.data(), 32);
    offset += items[i].block.size;
  }
  return bytes;
}

std::string NameOfIndex(const std::vector<uint8_t>& index) {
  hash::Sha256 sha;
  sha.Update(index.data(), index.size());
  hash::Digest digest;
  // An empty name reports that hashing failed: WriteStoreFile turns it into an error, and Open
  // sees it as a mismatch.
  if (!sha.Finish(&digest)) return {};
  return hash::ToHex(digest) + ".store";
}

Status Damaged(const std::string& path, const std::string& why) {
  return Status(Fault::kNothingDone, path, 0, "damaged store file: " + why);
}

}  // namespace

std::string StoreFileName(const std::vector<StoreItem>& items) {
  return NameOfIndex(EncodeIndex(items));
}

Status WriteStoreFile(const std::string& dir, const std::vector<StoreItem>& items,
                      const std::string& permissions_of, std::string* name) {
  const std::vector<uint8_t> index = EncodeIndex(items);
  *name = NameOfIndex(index);
  if (name->empty()) return Status(Fault::kNothingDone, dir, 0, "the system could not compute SHA-256");
  // Written once: a sound file of the name holds these very blocks.
  StoreFile existing;
  // The name depends only on the index, so a file of that name that opens and yields every block
  // with a matching hash already holds these bytes and is left untouched.
  if (existing.Open(fs::JoinPath(dir, *name)).ok()) {
    bool whole = true;
    for (const StoreItem& item : items) {
      uint64_t at;
      whole = whole && existing.Find(item.block, &at).ok();
    }
    if (whole) return Status::Ok();
  }
  fs::StagedFile staged;
  Status s = staged.Begin(dir);
  if (!s.ok()) return s;
  io::FileWriter& out = staged.writer();
  out.Write(index);
  uint64_t length = index.size();
  for (const StoreItem& item : items) {
    out.CopyFrom(*item.file, item.offset, item.block.size);
    length += item.block.size;
  }
  // Errors from Write and CopyFrom collect in the writer's status and are checked once; the staged
  // file is then dropped, and the error names the store file's final path.
  if (!out.status().ok()) {
    const Status failed = out.status();
    staged.Abandon();
    return Status(failed.fault(), fs::JoinPath(dir, *name), failed.error_number(), failed.detail());
  }
  return staged.Commit(*name, length, permissions_of);
}

Status StoreFile::Open(const std::string& path) {
  path_ = path;
  entries_.clear();
  Status s = file_.Open(path);
  if (!s.ok()) return s;
  uint8_t head[kHeadSize];
  s = file_.ReadAt(0, head, sizeof head);
  if (!s.ok()) return s;
  const uint32_t count = gsl::LoadLE32(head + 8);
  if (std::memcmp(head, kMagic, sizeof kMagic) != 0) return Damaged(path, "no store file");
  // The count and extent are checked before the index buffer is allocated, so a damaged count
  // cannot ask for a huge allocation.
  if (count > kMostBlocks || kHeadSize + uint64_t{kIndexEntrySize} * count > file_.size()) {
    return Damaged(path, "the index runs past the end of the file");
  }
  std::vector<uint8_t> index(kHeadSize + kIndexEntrySize * count);
  s = file_.ReadAt(0, index.data(), index.size());
  if (!s.ok()) return s;
  // A changed index or a renamed file fails here.
  if (NameOfIndex(index) != fs::BaseName(path)) return Damaged(path, "its index does not match its name");
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* entry = index.data() + kHeadSize + kIndexEntrySize * i;
    Entry e;
    e.block.present = true;
    e.block.size = gsl::LoadLE32(entry + 20);
    e.block.length = gsl::LoadLE32(entry + 24);
    e.offset = LoadLE64(entry + 28);
    std::memcpy(e.block.sha256.data(), entry + 36, 32);
    entries_.push_back(e);
  }
  return Status::Ok();
}

// Takes the first index entry equal to block, checks that it lies inside the file and rehashes its
// bytes before giving the offset.
Status StoreFile::Find(const Block& block, uint64_t* offset) {
  for (const Entry& e : entries_) {
    if (!(e.block == block)) continue;
    // The offset is compared first so that file_.size() - e.offset cannot wrap below zero.
    if (e.offset > file_.size() || block.size > file_.size() - e.offset) {
      return Damaged(path_, "a block runs past the end of the file");
    }
    Block found;
    Status s = HashBlock(block.size, block.length, FilePieces(0, file_.size(), e.offset, block.size),
                  {&file_}, &found);
    if (!s.ok()) return Status(s.fault(), path_, s.error_number(), s.detail());
    if (!(found == block)) return Damaged(path_, "a block's bytes do not match its hash");
    *offset = e.offset;
    return Status::Ok();
  }
  return Damaged(path_, "it does not keep the block the record names");
}

}  // namespace kestav::layers
