#include "container/gsl_format.h"

#include <algorithm>
#include <cstring>

namespace kestav::gsl {

GslHeader GslHeader::ForNewGob(uint32_t file_size) {
  GslHeader h;
  std::memcpy(h.magic.data(), "BSGIAB3", 8);  // seven letters and a NUL
  h.headerWordA = 100;
  h.entryCount = 1;
  h.fileSize = file_size;
  h.headerWordB = 2560;
  return h;
}

GslHeader GslHeader::Decode(const uint8_t* b) {
  GslHeader h;
  std::memcpy(h.magic.data(), b + kMagicAt, h.magic.size());
  h.headerWordA = LoadLE32(b + kWordAAt);
  h.entryCount = LoadLE32(b + kEntryCountAt);
  h.fileSize = LoadLE32(b + kFileSizeAt);
  h.headerWordB = LoadLE32(b + kWordBAt);
  return h;
}

void GslHeader::Encode(uint8_t* b) const {
  std::memcpy(b + kMagicAt, magic.data(), magic.size());
  StoreLE32(b + kWordAAt, headerWordA);
  StoreLE32(b + kEntryCountAt, entryCount);
  StoreLE32(b + kFileSizeAt, fileSize);
  StoreLE32(b + kWordBAt, headerWordB);
}

GslDirEntry GslDirEntry::Decode(const uint8_t* b) {
  GslDirEntry e;
  e.dataOffset = LoadLE32(b + kDataOffsetAt);
  e.dataSize = LoadLE32(b + kDataSizeAt);
  e.dataLength = LoadLE32(b + kDataLengthAt);
  std::memcpy(e.name.data(), b + kNameAt, kNameSize);
  return e;
}

void GslDirEntry::Encode(uint8_t* b) const {
  StoreLE32(b + kDataOffsetAt, dataOffset);
  StoreLE32(b + kDataSizeAt, dataSize);
  StoreLE32(b + kDataLengthAt, dataLength);
  std::memcpy(b + kNameAt, name.data(), kNameSize);
}

std::string_view GslDirEntry::Name() const {
  const char* text = reinterpret_cast<const char*>(name.data());
  return std::string_view(text, strnlen(text, kNameSize));
}

bool GslDirEntry::NameTerminated() const {
  return std::find(name.begin(), name.end(), 0) != name.end();
}

void GslDirEntry::SetName(std::string_view text) {
  name.fill(0);
  std::memcpy(name.data(), text.data(), std::min<size_t>(text.size(), kNameSize - 1));
}

int CompareNames(std::string_view a, std::string_view b) {
  // memcmp compares as unsigned bytes.
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

Status CheckIsContainer(io::FileReader& file) {
  Directory dir;
  return ReadDirectory(file, &dir);
}

Status ReadDirectory(io::FileReader& file, Directory* out) {
  uint8_t head[kHeaderSize];
  if (file.size() < kHeaderSize) {
    return Status(Fault::kMalformed, file.path(), 0,
                  "header runs past the end of the file (file " + std::to_string(file.size()) +
                      " bytes)");
  }
  Status s = file.ReadAt(0, head, sizeof head);
  if (!s.ok()) return s;
  out->header = GslHeader::Decode(head);
  uint64_t count = out->header.entryCount;
  if (kHeaderSize + count * kEntrySize > file.size()) {
    return Status(Fault::kMalformed, file.path(), 0,
                  "directory runs past the end of the file (entryCount " + std::to_string(count) +
                      ", file " + std::to_string(file.size()) + " bytes)");
  }
  std::vector<uint8_t> raw(count * kEntrySize);
  s = file.ReadAt(kHeaderSize, raw.data(), raw.size());
  if (!s.ok()) return s;
  out->entries.clear();
  out->entries.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    out->entries.push_back(GslDirEntry::Decode(raw.data() + i * kEntrySize));
    if (!out->entries.back().NameTerminated()) {
      return Status(Fault::kMalformed, file.path(), 0,
                    "name of entry " + std::to_string(i) + " has no terminating NUL");
    }
  }
  return Status::Ok();
}

Status ReadGobEntry(io::FileReader& file, GslHeader* header, GslDirEntry* entry) {
  if (file.size() < kHeaderSize + kEntrySize) {
    return Status(Fault::kMalformed, file.path(), 0,
                  "header and directory entry run past the end of the file (file " +
                      std::to_string(file.size()) + " bytes)");
  }
  uint8_t raw[kHeaderSize + kEntrySize];
  Status s = file.ReadAt(0, raw, sizeof raw);
  if (!s.ok()) return s;
  *header = GslHeader::Decode(raw);
  *entry = GslDirEntry::Decode(raw + kHeaderSize);
  if (!entry->NameTerminated()) {
    return Status(Fault::kMalformed, file.path(), 0, "name of entry 0 has no terminating NUL");
  }
  return Status::Ok();
}

std::vector<uint8_t> EncodeEntries(const std::vector<GslDirEntry>& entries) {
  std::vector<uint8_t> out(entries.size() * kEntrySize);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].Encode(out.data() + i * kEntrySize);
  return out;
}

}  // namespace kestav::gsl
