// A store file: the blocks that one recorded operation replaced, kept byte
// for byte with both sizes, written once and never changed.
//
//   0   8   "KSTSTORE"
//   8   4   count of blocks (little-endian, as every number here)
//   12  68 × count   the index: per block its name field (20 bytes, as in
//                    a directory), dataSize, dataLength, the offset of its
//                    bytes in this file (8 bytes), and its SHA-256 (record.h)
//   then the blocks' bytes, one after another, dataSize bytes each
//
// The file is named by the SHA-256 of its magic, count and index, which
// hold the hash of every block: the name vouches for the whole file. A
// block is used only after its bytes are read and their hash checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "layers/record.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::layers {

// A block to keep: dataSize bytes of `file` from `offset` (zeros past its end).
struct StoreItem {
  std::string name;
  Block block;
  io::FileReader* file = nullptr;
  uint64_t offset = 0;
};

// The name the store file of these blocks gets: the hash of its index.
std::string StoreFileName(const std::vector<StoreItem>& items);

// Writes the store file of `items` into `dir`, with the permissions of
// `permissions_of`, unless a sound one of that name is there already.
// *name is its name.
Status WriteStoreFile(const std::string& dir, const std::vector<StoreItem>& items,
                      const std::string& permissions_of, std::string* name);

class StoreFile {
 public:
  // Opens the store file and checks that its index is the one its name
  // vouches for.
  Status Open(const std::string& path);
  // Reads the block and checks its hash; *offset is where its bytes lie.
  // Fails, naming the file, when the file does not keep it whole.
  Status Find(const Block& block, uint64_t* offset);
  io::FileReader& reader() { return file_; }
  uint64_t size() const { return file_.size(); }
  const std::string& path() const { return path_; }

 private:
  struct Entry {
    Block block;
    uint64_t offset;
  };
  std::string path_;
  io::FileReader file_;
  std::vector<Entry> entries_;
};

}  // namespace kestav::layers
