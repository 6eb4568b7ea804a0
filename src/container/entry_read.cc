#include "container/entry_read.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "container/gsl_format.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"

namespace kestav {

namespace {

Status TooLongForAGob(const std::string& library, const std::string& gob_name, uint32_t length) {
  return Status(Fault::kMalformed, library, 0,
                "the dataLength of gob " + gob_name + ", " + std::to_string(length) +
                    ", is too large for a gob file (its fileSize would pass 4 GiB)");
}

Status Extract(const std::string& gob_name, const std::string& library,
               const std::string& gob_file, uint64_t zeros) {
  // Creating the output would empty the library before it is read.
  if (fs::SameFile(library, gob_file)) return Status(Fault::kSameFile, gob_file);
  // Both opens happen before either result counts: a missing library still
  // leaves an empty gob file behind.
  io::FileReader in;
  io::FileWriter out;
  Status opened_in = in.Open(library);
  Status opened_out = out.Create(gob_file, io::FileWriter::Mode::kReplace);
  if (!opened_in.ok()) return opened_in;
  if (!opened_out.ok()) return opened_out;

  gsl::Directory dir;
  Status s = gsl::ReadDirectory(in, &dir);
  if (!s.ok()) return s;
  for (const gsl::GslDirEntry& found : dir.entries) {
    if (gsl::CompareNames(found.Name(), gob_name) != 0) continue;
    if (uint64_t{found.dataLength} + gsl::kGobDataOffset > UINT32_MAX) {
      return TooLongForAGob(library, gob_name, found.dataLength);
    }
    WriteGobOf(in, found, out, zeros);
    s = out.Close();  // the first failure of the writes and reads
    if (!s.ok()) {
      fs::RemoveFile(gob_file);
      return s;
    }
    return Status::Ok();
  }
  return Status(Fault::kGobNotFound, library, 0, gob_name);
}

}  // namespace

Status WriteGobOf(io::FileReader& library, const gsl::GslDirEntry& entry, io::FileWriter& out,
                  uint64_t zeros) {
  gsl::GslDirEntry gob_entry = entry;
  gob_entry.dataOffset = gsl::kGobDataOffset;
  uint8_t head[gsl::kGobDataOffset] = {};
  gsl::GslHeader::ForNewGob(entry.dataLength + gsl::kGobDataOffset).Encode(head);
  gob_entry.Encode(head + gsl::kHeaderSize);
  out.Write(head, sizeof head);
  // The block's bytes inside the library, then the zeros kept of the rest;
  // they are the file's last bytes, so the file may grow by them.
  const uint64_t inside = entry.dataOffset >= library.size()
                              ? 0
                              : std::min<uint64_t>(entry.dataLength,
                                                   library.size() - entry.dataOffset);
  const uint64_t kept = std::min<uint64_t>(entry.dataLength - inside, zeros);
  return out.CopyFrom(library, entry.dataOffset, inside + kept, io::FileWriter::PastEnd::kExtend);
}

Status GetGob(const std::string& gob_name, const std::string& library,
              const std::string& gob_file) {
  return Extract(gob_name, library, gob_file, kWholeBlock);
}

Status GetGobToRead(const std::string& gob_name, const std::string& library,
                    const std::string& gob_file, uint64_t zeros_read) {
  return Extract(gob_name, library, gob_file, zeros_read);
}

int32_t ReadEntryCount(const std::string& library) {
  io::FileReader in;
  return in.Open(library).ok() ? ReadEntryCount(in) : 0;
}

int32_t ReadEntryCount(io::FileReader& library) {
  if (!library.is_open() || library.size() < gsl::kEntryCountAt + 4) return 0;
  uint8_t raw[4];
  if (!library.ReadAt(gsl::kEntryCountAt, raw, sizeof raw).ok()) return 0;
  return static_cast<int32_t>(gsl::LoadLE32(raw));
}

namespace {

void ReadNameField(uint64_t offset, const std::string& path, char* buffer) {
  io::FileReader in;
  if (!in.Open(path).ok() || offset >= in.size()) return;
  uint64_t available = in.size() - offset;
  size_t n = available < gsl::kNameSize ? static_cast<size_t>(available) : gsl::kNameSize;
  uint8_t raw[gsl::kNameSize];
  if (in.ReadAt(offset, raw, n).ok()) std::memcpy(buffer, raw, n);
}

}  // namespace

void ReadEntryName(int32_t index, const std::string& library, char* buffer) {
  if (index < 0) return;
  ReadNameField(uint64_t{gsl::kEntrySize} * static_cast<uint64_t>(index) + gsl::kHeaderSize +
                    gsl::kNameAt,
                library, buffer);
}

void ReadFirstEntryName(const std::string& gob_file, char* buffer) {
  ReadNameField(gsl::kHeaderSize + gsl::kNameAt, gob_file, buffer);
}

}  // namespace kestav

namespace kestav {

Status ReadGobName(const std::string& gob_file, std::string* name) {
  io::FileReader in;
  Status s = in.Open(gob_file);
  if (!s.ok()) return s;
  gsl::GslHeader header;
  gsl::GslDirEntry entry;
  s = gsl::ReadGobEntry(in, &header, &entry);
  if (s.ok()) *name = std::string(entry.Name());
  return s;
}

}  // namespace kestav
