// The object records of a gob's data block.
//
// A record is its name length plus 38 bytes, all integers little-endian
// (n = nameLength):
//
//   0     nameLength, 16 bits (the high byte is written as 0)
//   2     the name, n bytes, no terminator
//   2+n   CD CD, then the latitude: fraction 16 bits, whole metres 32 bits
//   10+n  CD CD, then the longitude: fraction 16 bits, whole angle 32 bits
//   18+n  CD CD, then the altitude (fraction and whole, written as 0)
//   26+n  pitch and bank, 32 bits each (written as 0)
//   34+n  heading, a 32-bit binary angle
//
// The marks and the altitude, pitch and bank are never checked on reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geo/coordinates.h"
#include "geo/layout_object.h"
#include "platform/byte_stream.h"
#include "platform/status.h"

namespace kestav::geo {

inline constexpr size_t kRecordFixedSize = 38;
// The most bytes that reading one record takes: a name of 65,535 bytes (its
// length is read as 16 bits) and the fixed fields. A reader that starts a
// record before the end of a file's bytes reads no further past it.
inline constexpr size_t kLongestRecord = 0xFFFF + kRecordFixedSize;

// The stored fields of one record.
struct GobObjectRecord {
  std::string name;  // the name bytes as stored
  Meters48 latitude;
  Angle48 longitude;
  uint32_t heading = 0;
};

void WriteU16(std::vector<uint8_t>* out, uint32_t v);  // the low 16 bits, low byte first
void WriteU32(std::vector<uint8_t>* out, uint32_t v);

// Reads a file forward from a position through a block buffer. Nothing is
// read past the end of the file: a read that would cross it fails.
class RecordCursor {
 public:
  RecordCursor(io::FileReader& file, uint64_t position) : file_(file), position_(position) {}

  uint64_t position() const { return position_; }
  // A read error met so far.
  const Status& status() const { return status_; }

  // False when fewer than len bytes are left in the file (or on a read error).
  bool Read(void* out, size_t len);
  bool ReadU16(uint16_t* v);

 private:
  io::FileReader& file_;
  uint64_t position_;
  std::vector<uint8_t> block_;
  uint64_t block_start_ = 0;
  Status status_;
};

// The record of an object: its name (cut to 63 characters), the position in
// the split forms and the heading as a whole binary angle.
GobObjectRecord RecordForObject(const LayoutObject& object);
void AppendGobObjectRecord(const GobObjectRecord& record, std::vector<uint8_t>* block);

// Appends the record of an object to a data block.
void WriteGobObjectRecord(std::vector<uint8_t>* block, const LayoutObject& object);

enum class RecordRead {
  kObject,      // a record was read
  kZeroLength,  // a nameLength of 0: no record, the objects end here
  kCut,         // the file ends inside the record (or could not be read)
};

// The stored fields of the next record; the whole name, however long.
RecordRead ReadRecordFields(RecordCursor& in, GobObjectRecord* record);

// The object a record stands for: its name cut to 63 characters (up to any
// NUL), the position and heading in degrees; east and north are 0.
LayoutObject ObjectOfRecord(const GobObjectRecord& record);

// Fills latitude, longitude, heading and name (its first 63 characters, up to
// any NUL); east and north are left alone.
RecordRead ReadGobObjectRecord(RecordCursor& in, LayoutObject* object);

}  // namespace kestav::geo
