/*
 * Tests one gob object record. WriteGobObjectRecord appends a two-byte name length, at most 63
 * name characters and 36 bytes of fields, so a record is 38 bytes plus its name.
 * ReadGobObjectRecord reads records in turn through a RecordCursor. It returns kObject for each
 * object, kZeroLength at a zero name length, and kCut when the file ends inside a record.
 * Positions read back differ slightly from those written, as 35.5 comes back as
 * 35.499999999906855.
 */
#include "geo/object_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace kestav::geo {
namespace {

using testing::Bytes;
using testing::Hex;

// The record of mast at 35.5, 139.25 with heading -45: 42 bytes, 38 plus a 4-character name.
const char kMastRecord[] =
    "04 00 6D 61 73 74 CD CD D8 9F AE 32 3C 00 CD CD B0 85 5B B0 05 63 CD CD"
    " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 E0";

LayoutObject Object(const std::string& name, double lat, double lon, double heading) {
  LayoutObject o;
  o.name = name;
  o.latitude = lat;
  o.longitude = lon;
  o.heading = heading;
  return o;
}

class RecordFileTest : public testing::TempDirTest {
 protected:
  // Reads every record of `bytes` from the start until one is not an object.
  std::vector<LayoutObject> ReadAll(const Bytes& bytes, RecordRead* last) {
    testing::WriteBytes(Path("block"), bytes);
    io::FileReader file;
    EXPECT_TRUE(file.Open(Path("block")).ok());
    // The cursor reads from offset 0 of the file.
    RecordCursor in(file, 0);
    std::vector<LayoutObject> out;
    LayoutObject o;
    while ((*last = ReadGobObjectRecord(in, &o)) == RecordRead::kObject) out.push_back(o);
    // Even a record cut short must not move the cursor past the end of the file.
    EXPECT_LE(in.position(), bytes.size());
    return out;
  }
};

TEST(ObjectRecord, WritesTheStoredBytes) {
  std::vector<uint8_t> block;
  WriteGobObjectRecord(&block, Object("mast", 35.5, 139.25, -45));
  EXPECT_EQ(block, Hex(kMastRecord));

  // An empty name: nameLength 0 and 38 bytes in all.
  block.clear();
  WriteGobObjectRecord(&block, Object("", 1, 2, 3));
  ASSERT_EQ(block.size(), 38u);
  // The zero name length is stored as its low byte first.
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[1], 0);
}

TEST(ObjectRecord, LongNamesAreCutTo63Characters) {
  std::vector<uint8_t> block;
  WriteGobObjectRecord(&block, Object(std::string(300, 'n'), 0, 0, 0));
  // The stored length is 63 and the record is 63 + 38 bytes.
  ASSERT_EQ(block.size(), 63u + 38u);
  EXPECT_EQ(block[0], 63);
  EXPECT_EQ(block[1], 0);
}

TEST_F(RecordFileTest, ReadsTheRecordBack) {
  RecordRead last;
  auto objects = ReadAll(Hex(kMastRecord), &last);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].name, "mast");
  // Exact values of the stored form, not 35.5 and 139.25.
  EXPECT_EQ(objects[0].latitude, 35.499999999906855);
  EXPECT_EQ(objects[0].longitude, 139.25000004190906);
  EXPECT_EQ(objects[0].heading, -45.0);
  // The file ends just where the next name length would start.
  EXPECT_EQ(last, RecordRead::kCut);  // the file ends where the next length would be
}

TEST_F(RecordFileTest, StopsAtAZeroNameLength) {
  Bytes bytes = Hex(kMastRecord);
  Bytes stop = {0, 0};
  bytes.insert(bytes.end(), stop.begin(), stop.end());
  Bytes again = Hex(kMastRecord);
  bytes.insert(bytes.end(), again.begin(), again.end());
  RecordRead last;
  EXPECT_EQ(ReadAll(bytes, &last).size(), 1u);
  EXPECT_EQ(last, RecordRead::kZeroLength);
}

TEST_F(RecordFileTest, KeepsTheFirst63CharactersOfALongNameAndReadsOn) {
  // A stored name of 70 characters, then the mast record.
  Bytes bytes = {70, 0};
  bytes.insert(bytes.end(), 70, 'x');
  Bytes fields = Hex(kMastRecord);
  // Skips the 2 length bytes and the 4 name bytes of mast, leaving only its fields after the 70 x.
  bytes.insert(bytes.end(), fields.begin() + 6, fields.end());
  bytes.insert(bytes.end(), fields.begin(), fields.end());
  RecordRead last;
  auto objects = ReadAll(bytes, &last);
  ASSERT_EQ(objects.size(), 2u);
  // Only 63 characters are kept, but all 70 are skipped, so the fields and the next record still
  // line up.
  EXPECT_EQ(objects[0].name, std::string(63, 'x'));
  EXPECT_EQ(objects[0].latitude, 35.499999999906855);
  EXPECT_EQ(objects[1].name, "mast");
}

TEST_F(RecordFileTest, ARecordCutByTheEndOfTheFileIsNotRead) {
  const Bytes whole = Hex(kMastRecord);
  // Cut in the length, in the name and in the fields.
  for (size_t keep : {1u, 4u, 41u}) {
    SCOPED_TRACE(keep);
    RecordRead last;
    EXPECT_TRUE(ReadAll(Bytes(whole.begin(), whole.begin() + keep), &last).empty());
    EXPECT_EQ(last, RecordRead::kCut);
  }
}

}  // namespace
}  // namespace kestav::geo
