#include "container/empty_gob.h"

#include "container/gsl_format.h"
#include "container/scratch_files.h"
#include "platform/byte_stream.h"
#include "platform/file_system.h"

namespace kestav {

namespace {

// The placeholder record: a fixed block of bytes, not an object record.
constexpr uint8_t kPlaceholder[50] = {
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0..11
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // 12..27
    0x06, 0x00, 'b', 'r', 'i', 'd', 'g', 'e',                                // 28..35
    0x00, 0x00, 0, 0, 0, 0, 0, 0,                                            // 36..43
    0xF1, 0xD8, 0xFF, 0xFF,                                                  // 44..47: -9999
    0x00, 0x00};

// A small file written whole; a failed write leaves no file behind.
Status WriteWhole(const std::string& path, const uint8_t* bytes, size_t size) {
  io::FileWriter out;
  Status s = out.Create(path, io::FileWriter::Mode::kReplace);
  if (!s.ok()) return s;
  out.Write(bytes, size);
  s = out.Close();
  if (!s.ok()) fs::RemoveFile(path);
  return s;
}

Status WriteEmptyGob(const std::string& gob_name, const std::string& gob_file) {
  if (gob_name.size() >= gsl::kNameSize) {
    return Status(Fault::kBadArgument, gob_file, 0,
                  "gob name " + gob_name + " is longer than 19 bytes");
  }
  constexpr uint32_t kSize = gsl::kGobDataOffset + sizeof kPlaceholder;
  uint8_t bytes[kSize] = {};
  gsl::GslHeader::ForNewGob(kSize).Encode(bytes);
  gsl::GslDirEntry entry;
  entry.dataOffset = gsl::kGobDataOffset;
  entry.dataSize = entry.dataLength = sizeof kPlaceholder;
  entry.SetName(gob_name);
  entry.Encode(bytes + gsl::kHeaderSize);
  std::copy(std::begin(kPlaceholder), std::end(kPlaceholder), bytes + gsl::kGobDataOffset);
  return WriteWhole(gob_file, bytes, sizeof bytes);
}

}  // namespace

std::span<const uint8_t> EmptyGobPlaceholder() { return kPlaceholder; }

Status CreateEmptyLibrary(const std::string& library_file) {
  constexpr uint32_t kSize = gsl::kHeaderSize + 8;
  uint8_t bytes[kSize] = {};
  gsl::GslHeader header = gsl::GslHeader::ForNewGob(kSize);
  header.entryCount = 0;
  header.Encode(bytes);
  return WriteWhole(library_file, bytes, sizeof bytes);
}

Status CreateEmptyGob(const std::string& gob_name, const std::string& gob_file) {
  // It uses no scratch file, but deletes all five: not while another
  // operation works with them.
  ScratchSession session;
  if (!session.status().ok()) return session.status();
  Status s = WriteEmptyGob(gob_name, gob_file);
  DeleteScratchFiles();
  return s;
}

}  // namespace kestav
