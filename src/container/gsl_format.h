// The container format: a 24-byte header, a directory of 32-byte entries and
// the data area. All integers are little-endian; nothing here casts a struct
// over file bytes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::gsl {

inline constexpr uint32_t kHeaderSize = 24;
inline constexpr uint32_t kEntrySize = 32;
inline constexpr uint32_t kNameSize = 20;
// Offset of the first data block of a gob file: header, one entry, 8 zeros.
inline constexpr uint32_t kGobDataOffset = 64;

// Header field offsets.
inline constexpr size_t kMagicAt = 0, kWordAAt = 8, kEntryCountAt = 12, kFileSizeAt = 16,
                        kWordBAt = 20;
// Directory entry field offsets.
inline constexpr size_t kDataOffsetAt = 0, kDataSizeAt = 4, kDataLengthAt = 8, kNameAt = 12;

inline uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

struct GslHeader {
  std::array<uint8_t, 8> magic{};
  uint32_t headerWordA = 0;
  uint32_t entryCount = 0;
  uint32_t fileSize = 0;
  uint32_t headerWordB = 0;

  // The header of a container the system creates from nothing.
  static GslHeader ForNewGob(uint32_t file_size);
  static GslHeader Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;
};

struct GslDirEntry {
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
  uint32_t dataLength = 0;
  std::array<uint8_t, kNameSize> name{};

  static GslDirEntry Decode(const uint8_t* bytes);
  void Encode(uint8_t* bytes) const;

  // The name up to its first NUL (all 20 bytes when there is none).
  std::string_view Name() const;
  bool NameTerminated() const;
  // Stores name and NUL padding; the name must be shorter than 20 bytes.
  void SetName(std::string_view text);
};

// Byte-wise unsigned comparison of two names up to the first NUL of either.
int CompareNames(std::string_view a, std::string_view b);

// dataSize rounded up to a multiple of 32.
inline uint32_t RoundedSize(uint32_t data_size) { return (data_size + 31u) & ~31u; }
// Where a block appended to a library of this fileSize is placed: the first
// multiple of 32 at or after fileSize + 32 (room for one more entry).
inline uint32_t AppendPosition(uint32_t file_size) { return (file_size + 63u) & ~31u; }

// A container's header and whole directory, checked to lie inside the file
// and to hold terminated names.
struct Directory {
  GslHeader header;
  std::vector<GslDirEntry> entries;

  uint64_t End() const { return kHeaderSize + uint64_t{kEntrySize} * entries.size(); }
};

Status ReadDirectory(io::FileReader& file, Directory* out);
// A container that ReadDirectory accepts: what is asked of a library
// before its lock file is made (fs::LibraryLock).
Status CheckIsContainer(io::FileReader& file);

// The header and first entry of a gob file (56 bytes), checked as above.
Status ReadGobEntry(io::FileReader& file, GslHeader* header, GslDirEntry* entry);

// Encodes a directory's entries back to back.
std::vector<uint8_t> EncodeEntries(const std::vector<GslDirEntry>& entries);

}  // namespace kestav::gsl
