#include "geo/object_record.h"

#include <algorithm>
#include <cstring>

namespace kestav::geo {

namespace {

constexpr size_t kCursorBlock = 64 * 1024;
constexpr uint8_t kMark[2] = {0xCD, 0xCD};

void WriteMark(std::vector<uint8_t>* out) { out->insert(out->end(), kMark, kMark + 2); }

}  // namespace

void WriteU16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v & 0xFF));
  out->push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void WriteU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

bool RecordCursor::Read(void* out, size_t len) {
  auto* dest = static_cast<uint8_t*>(out);
  if (!status_.ok() || position_ > file_.size() || file_.size() - position_ < len) return false;
  while (len > 0) {
    uint64_t block_end = block_start_ + block_.size();
    if (position_ < block_start_ || position_ >= block_end) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(kCursorBlock, file_.size() - position_));
      block_.resize(n);
      block_start_ = position_;
      status_ = file_.ReadAt(position_, block_.data(), n);
      if (!status_.ok()) return false;
      block_end = block_start_ + n;
    }
    size_t take = static_cast<size_t>(std::min<uint64_t>(len, block_end - position_));
    std::memcpy(dest, block_.data() + (position_ - block_start_), take);
    dest += take;
    position_ += take;
    len -= take;
  }
  return true;
}

bool RecordCursor::ReadU16(uint16_t* v) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  *v = static_cast<uint16_t>(b[0] | b[1] << 8);
  return true;
}

GobObjectRecord RecordForObject(const LayoutObject& object) {
  GobObjectRecord record;
  record.name = ClipObjectName(object.name);
  record.latitude = LatitudeToMeters48(object.latitude);
  record.longitude = DegreesToAngle48(object.longitude);
  record.heading = DegreesToAngle32(object.heading);
  return record;
}

void AppendGobObjectRecord(const GobObjectRecord& record, std::vector<uint8_t>* block) {
  block->push_back(static_cast<uint8_t>(record.name.size() & 0xFF));
  block->push_back(0);
  block->insert(block->end(), record.name.begin(), record.name.end());
  WriteMark(block);
  WriteU16(block, record.latitude.fraction);
  WriteU32(block, static_cast<uint32_t>(record.latitude.whole));
  WriteMark(block);
  WriteU16(block, record.longitude.fraction);
  WriteU32(block, record.longitude.whole);
  WriteMark(block);
  WriteU16(block, 0);  // altitude fraction
  WriteU32(block, 0);  // altitude whole
  WriteU32(block, 0);  // pitch
  WriteU32(block, 0);  // bank
  WriteU32(block, record.heading);
}

void WriteGobObjectRecord(std::vector<uint8_t>* block, const LayoutObject& object) {
  AppendGobObjectRecord(RecordForObject(object), block);
}

RecordRead ReadRecordFields(RecordCursor& in, GobObjectRecord* record) {
  uint16_t name_length;
  if (!in.ReadU16(&name_length)) return RecordRead::kCut;
  if (name_length == 0) return RecordRead::kZeroLength;
  record->name.assign(name_length, '\0');
  // After the name: mark, latitude; mark, longitude; mark, altitude; pitch,
  // bank, heading.
  uint8_t f[kRecordFixedSize - 2];
  if (!in.Read(record->name.data(), name_length) || !in.Read(f, sizeof f)) return RecordRead::kCut;
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(f[at] | f[at + 1] << 8); };
  auto u32 = [&](size_t at) {
    return uint32_t{f[at]} | uint32_t{f[at + 1]} << 8 | uint32_t{f[at + 2]} << 16 |
           uint32_t{f[at + 3]} << 24;
  };
  record->latitude = {static_cast<int32_t>(u32(4)), u16(2)};
  record->longitude = {u32(12), u16(10)};
  record->heading = u32(32);
  return RecordRead::kObject;
}

LayoutObject ObjectOfRecord(const GobObjectRecord& record) {
  LayoutObject object;
  object.name = ClipObjectName(record.name);
  object.latitude = Meters48ToLatitude(record.latitude.whole, record.latitude.fraction);
  object.longitude =
      Angle48ToDegrees(static_cast<int32_t>(record.longitude.whole), record.longitude.fraction);
  object.heading = Angle32ToDegrees(static_cast<int32_t>(record.heading));
  return object;
}

RecordRead ReadGobObjectRecord(RecordCursor& in, LayoutObject* object) {
  GobObjectRecord record;
  RecordRead result = ReadRecordFields(in, &record);
  if (result != RecordRead::kObject) return result;
  // east and north are the caller's.
  const LayoutObject read = ObjectOfRecord(record);
  object->name = read.name;
  object->latitude = read.latitude;
  object->longitude = read.longitude;
  object->heading = read.heading;
  return RecordRead::kObject;
}

}  // namespace kestav::geo
