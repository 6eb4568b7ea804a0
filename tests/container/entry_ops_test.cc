// Extraction, insertion, removal and the empty gob, on small containers built
// byte by byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "container/empty_gob.h"
#include "container/entry_insert.h"
#include "container/entry_read.h"
#include "container/entry_remove.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Bytes;
using testing::Exists;
using testing::Pattern;
using testing::RawContainer;
using testing::RawGob;
using testing::ReadBytes;
using testing::WriteBytes;

class EntryOpsTest : public testing::TempDirTest {
 protected:
  // The worked example: A holds 000001.gob (100 bytes), B 000000.gob (40).
  void SetUp() override {
    TempDirTest::SetUp();
    block_a_ = Pattern(100, 0xA0);
    block_b_ = Pattern(40, 0xB0);
    WriteBytes(Path("a.gob"), RawGob("000001.gob", block_a_));
    WriteBytes(Path("b.gob"), RawGob("000000.gob", block_b_));
  }
  // L after inserting B into a copy of A: 264 bytes.
  Bytes ExpectedTwoEntryLibrary() const {
    // The data after the directory (offset 88), each block at its offset.
    Bytes data(224 + 40 - 88, 0);
    std::copy(block_a_.begin(), block_a_.end(), data.begin() + (96 - 88));
    std::copy(block_b_.begin(), block_b_.end(), data.begin() + (224 - 88));
    return RawContainer({{224, 40, 40, "000000.gob"}, {96, 100, 100, "000001.gob"}}, data);
  }
  void MakeTwoEntryLibrary() {
    WriteBytes(Path("l.gsl"), ReadBytes(Path("a.gob")));
    ASSERT_TRUE(AddGob(Path("b.gob"), Path("l.gsl")).ok());
  }
  Bytes block_a_, block_b_;
};

TEST_F(EntryOpsTest, InsertionWorkedExample) {
  MakeTwoEntryLibrary();
  EXPECT_EQ(ReadBytes(Path("l.gsl")), ExpectedTwoEntryLibrary());
  EXPECT_EQ(ReadBytes(Path("l.gsl")).size(), 264u);
  // A direct call leaves both scratch files behind, complete.
  EXPECT_EQ(ReadBytes(Scratch("tkgob0.gsl")), ExpectedTwoEntryLibrary());
  EXPECT_EQ(ReadBytes(Scratch("tkgob0.hed")).size(), 264u - 24);
}

TEST_F(EntryOpsTest, RemovalWorkedExamples) {
  MakeTwoEntryLibrary();
  ASSERT_TRUE(RemGob("000001.gob", Path("l.gsl")).ok());
  EXPECT_EQ(ReadBytes(Path("l.gsl")), ReadBytes(Path("b.gob")));  // 104 bytes

  MakeTwoEntryLibrary();
  ASSERT_TRUE(RemGob("000000.gob", Path("l.gsl")).ok());
  Bytes data(192 - 56, 0);  // 28 zero bytes close the rounded block
  std::copy(block_a_.begin(), block_a_.end(), data.begin() + (64 - 56));
  EXPECT_EQ(ReadBytes(Path("l.gsl")), RawContainer({{64, 100, 100, "000001.gob"}}, data));
}

TEST_F(EntryOpsTest, RemovingTheOnlyEntryLeavesAnEmptyLibrary) {
  WriteBytes(Path("g.gob"), RawGob("01a2b3.gob", Pattern(50, 1)));
  ASSERT_TRUE(RemGob("01a2b3.gob", Path("g.gob")).ok());
  Bytes empty = RawContainer({}, Bytes(8, 0));
  EXPECT_EQ(ReadBytes(Path("g.gob")), empty);
  EXPECT_EQ(empty.size(), 32u);

  // Inserting into the 32-byte library lays it out like a gob file but keeps
  // the library's own header words.
  Bytes odd = empty;
  testing::PutLE32(odd, 8, 7);
  testing::PutLE32(odd, 20, 9);
  WriteBytes(Path("g.gob"), odd);
  ASSERT_TRUE(AddGob(Path("b.gob"), Path("g.gob")).ok());
  Bytes expected = ReadBytes(Path("b.gob"));
  testing::PutLE32(expected, 8, 7);
  testing::PutLE32(expected, 20, 9);
  EXPECT_EQ(ReadBytes(Path("g.gob")), expected);
}

TEST_F(EntryOpsTest, RemovalThenInsertionRestoresTheDirectoryPosition) {
  MakeTwoEntryLibrary();
  ASSERT_TRUE(RemGob("000000.gob", Path("l.gsl")).ok());
  ASSERT_TRUE(AddGob(Path("b.gob"), Path("l.gsl")).ok());
  Bytes lib = ReadBytes(Path("l.gsl"));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&lib[36])), "000000.gob");
  EXPECT_EQ(testing::GetLE32(lib, 24), 224u);  // its block now at the end
}

TEST_F(EntryOpsTest, RefusedInsertionsLeaveTheLibraryUnchanged) {
  MakeTwoEntryLibrary();
  Bytes before = ReadBytes(Path("l.gsl"));
  Status s = AddGob(Path("b.gob"), Path("l.gsl"));
  EXPECT_EQ(s.fault(), Fault::kGobPresent);
  EXPECT_EQ(ReadBytes(Path("l.gsl")), before);
  EXPECT_EQ(ReadBytes(Scratch("tkgob0.hed")).size(), 0u);  // match at the first entry

  s = AddGob(Path("b.gob"), Path("missing.gsl"));
  EXPECT_EQ(s.fault(), Fault::kCannotOpen);
  EXPECT_FALSE(Exists(Path("missing.gsl")));
  EXPECT_TRUE(Exists(Scratch("tkgob0.hed")));
}

TEST_F(EntryOpsTest, InsertionTakesTheBlockFromOffset64AndFillsWithZeros) {
  // dataOffset says 999 and dataSize claims 60 of 40 bytes held.
  Bytes gob = RawGob("000000.gob", block_b_);
  testing::PutLE32(gob, 24, 999);
  testing::PutLE32(gob, 28, 60);
  WriteBytes(Path("odd.gob"), gob);
  WriteBytes(Path("l.gsl"), ReadBytes(Path("a.gob")));
  ASSERT_TRUE(AddGob(Path("odd.gob"), Path("l.gsl")).ok());
  Bytes lib = ReadBytes(Path("l.gsl"));
  ASSERT_EQ(lib.size(), 224u + 60);
  Bytes tail(lib.begin() + 224, lib.end());
  Bytes expected = block_b_;
  expected.resize(60, 0);
  EXPECT_EQ(tail, expected);
}

TEST_F(EntryOpsTest, BytesBeyondTheLastRoundedBlockAreDropped) {
  Bytes lib = ReadBytes(Path("a.gob"));
  lib.insert(lib.end(), 100, 0xEE);  // 264 bytes; fileSize still 164
  testing::PutLE32(lib, 16, 164);
  WriteBytes(Path("l.gsl"), lib);
  ASSERT_TRUE(AddGob(Path("b.gob"), Path("l.gsl")).ok());
  EXPECT_EQ(ReadBytes(Path("l.gsl")).size(), 264u);
  Bytes out = ReadBytes(Path("l.gsl"));
  EXPECT_EQ(out[196 + 27], 0xEE);  // bytes up to P - 32 are carried
  EXPECT_EQ(out[224], block_b_[0]);
}

TEST_F(EntryOpsTest, RemovalOfAnAbsentNameChangesNothing) {
  MakeTwoEntryLibrary();
  Bytes before = ReadBytes(Path("l.gsl"));
  for (const char* name : {"000002.gob", "01A2B3.gob", ""}) {
    EXPECT_EQ(RemGob(name, Path("l.gsl")).fault(), Fault::kGobNotFound) << name;
    EXPECT_EQ(ReadBytes(Path("l.gsl")), before);
    EXPECT_TRUE(Exists(Scratch("tkgob0.hed")));
    EXPECT_EQ(ReadBytes(Scratch("tkgob0.hed")).size(), 0u);
  }
  EXPECT_EQ(RemGob("000000.gob", Path("none.gsl")).fault(), Fault::kCannotOpen);
  EXPECT_FALSE(Exists(Path("none.gsl")));
}

TEST_F(EntryOpsTest, ExtractionKeepsBothSizes) {
  // dataLength 100 and dataSize 120: a 164-byte gob keeping both values.
  Bytes data(8, 0);
  Bytes block = Pattern(100, 3);
  data.insert(data.end(), block.begin(), block.end());
  WriteBytes(Path("l.gsl"), RawContainer({{64, 120, 100, "0a0b0c.gob"}}, data));
  ASSERT_TRUE(GetGob("0a0b0c.gob", Path("l.gsl"), Path("out.gob")).ok());
  Bytes expected = RawContainer({{64, 120, 100, "0a0b0c.gob"}}, data);
  EXPECT_EQ(ReadBytes(Path("out.gob")), expected);
  EXPECT_EQ(testing::GetLE32(expected, 16), 164u);
}

TEST_F(EntryOpsTest, ExtractionRoundTripsAndZeroFills) {
  MakeTwoEntryLibrary();
  ASSERT_TRUE(GetGob("000001.gob", Path("l.gsl"), Path("x.gob")).ok());
  EXPECT_EQ(ReadBytes(Path("x.gob")), ReadBytes(Path("a.gob")));
  ASSERT_TRUE(GetGob("000000.gob", Path("b.gob"), Path("y.gob")).ok());
  EXPECT_EQ(ReadBytes(Path("y.gob")), ReadBytes(Path("b.gob")));

  // A block that runs past the end of the library comes out complete.
  Bytes cut = ReadBytes(Path("b.gob"));
  cut.resize(80);
  WriteBytes(Path("cut.gob"), cut);
  ASSERT_TRUE(GetGob("000000.gob", Path("cut.gob"), Path("z.gob")).ok());
  Bytes z = ReadBytes(Path("z.gob"));
  ASSERT_EQ(z.size(), 104u);
  EXPECT_EQ(z[79], cut[79]);
  EXPECT_EQ(z[80], 0);
  EXPECT_EQ(z[103], 0);
}

TEST_F(EntryOpsTest, FailedExtractionLeavesAnEmptyOutput) {
  WriteBytes(Path("l.gsl"), RawGob("01a2b3.gob", Pattern(10, 1)));
  WriteBytes(Path("empty.gsl"), RawContainer({}, Bytes(8, 0)));
  struct Case {
    const char* name;
    std::string library;
    Fault fault;
  } cases[] = {
      {"01A2B3.gob", Path("l.gsl"), Fault::kGobNotFound},
      {"01a2b3.gob", Path("empty.gsl"), Fault::kGobNotFound},
      {"01a2b3.gob", Path("missing.gsl"), Fault::kCannotOpen},
  };
  for (const Case& c : cases) {
    WriteBytes(Path("out.gob"), Bytes(5, 1));
    EXPECT_EQ(GetGob(c.name, c.library, Path("out.gob")).fault(), c.fault) << c.library;
    EXPECT_TRUE(Exists(Path("out.gob")));
    EXPECT_EQ(ReadBytes(Path("out.gob")).size(), 0u);
  }
  // An output that is the library itself would empty it: refused.
  testing::Bytes before = ReadBytes(Path("l.gsl"));
  EXPECT_EQ(GetGob("01a2b3.gob", Path("l.gsl"), dir() + "/./l.gsl").fault(), Fault::kSameFile);
  EXPECT_EQ(ReadBytes(Path("l.gsl")), before);
}

TEST_F(EntryOpsTest, EntryCountAndNames) {
  MakeTwoEntryLibrary();
  EXPECT_EQ(ReadEntryCount(Path("l.gsl")), 2);
  EXPECT_EQ(ReadEntryCount(Path("a.gob")), 1);
  EXPECT_EQ(ReadEntryCount(Path("missing")), 0);
  WriteBytes(Path("short"), Bytes(13, 0xFF));  // too short to hold the count
  EXPECT_EQ(ReadEntryCount(Path("short")), 0);
  Bytes big = ReadBytes(Path("a.gob"));
  testing::PutLE32(big, 12, 0x80000001u);
  WriteBytes(Path("big"), big);
  EXPECT_LT(ReadEntryCount(Path("big")), 0);

  char name[32];
  memset(name, '#', sizeof name);
  ReadEntryName(1, Path("l.gsl"), name);
  EXPECT_STREQ(name, "000001.gob");
  EXPECT_EQ(name[20], '#');  // exactly 20 bytes copied

  // Index 2 reads the 20 bytes at offset 100.
  Bytes probe(130, 0);
  for (int i = 0; i < 20; ++i) probe[100 + i] = static_cast<uint8_t>('a' + i);
  probe[119] = 0;
  WriteBytes(Path("probe"), probe);
  ReadEntryName(2, Path("probe"), name);
  EXPECT_STREQ(name, "abcdefghijklmnopqrs");

  memset(name, '#', sizeof name);
  ReadFirstEntryName(Path("missing"), name);
  EXPECT_EQ(name[0], '#');
  ReadFirstEntryName(Path("b.gob"), name);
  EXPECT_STREQ(name, "000000.gob");
}

TEST_F(EntryOpsTest, EmptyGobIsTheFixed114Bytes) {
  WriteBytes(Path("e.gob"), Bytes(500, 0xFF));
  // Scratch files left by a direct insertion are cleaned up.
  MakeTwoEntryLibrary();
  ASSERT_TRUE(Exists(Scratch("tkgob0.gsl")));
  ASSERT_TRUE(CreateEmptyGob("01a2b3.gob", Path("e.gob")).ok());
  Bytes expected = testing::Hex(
      "42 53 47 49 41 42 33 00 64 00 00 00 01 00 00 00 72 00 00 00 00 0A 00 00 "
      "40 00 00 00 32 00 00 00 32 00 00 00 30 31 61 32 62 33 2E 67 6F 62 00 00 "
      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
      "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
      "06 00 62 72 69 64 67 65 00 00 00 00 00 00 00 00 F1 D8 FF FF 00 00");
  EXPECT_EQ(ReadBytes(Path("e.gob")), expected);
  for (const char* name : {"tkgob0.tmp", "tkgob1.tmp", "tkgob2.tmp", "tkgob0.gsl", "tkgob0.hed"}) {
    EXPECT_FALSE(Exists(Scratch(name))) << name;
  }
  // Inserted and extracted again, it comes back byte for byte.
  ASSERT_TRUE(AddGob(Path("e.gob"), Path("l.gsl")).ok());
  ASSERT_TRUE(GetGob("01a2b3.gob", Path("l.gsl"), Path("back.gob")).ok());
  EXPECT_EQ(ReadBytes(Path("back.gob")), expected);

  // A name that does not fit its field with the terminator is refused.
  EXPECT_EQ(CreateEmptyGob("0123456789012345678.gob", Path("long.gob")).fault(),
            Fault::kBadArgument);
  EXPECT_FALSE(Exists(Path("long.gob")));
  EXPECT_EQ(CreateEmptyGob("x", Path("no/such/dir.gob")).fault(), Fault::kCannotCreate);
}

TEST_F(EntryOpsTest, EmptyLibraryIsWhatRemovingTheLastGobLeaves) {
  const Bytes expected = testing::Hex(
      "42 53 47 49 41 42 33 00 64 00 00 00 00 00 00 00 20 00 00 00 00 0A 00 00 "
      "00 00 00 00 00 00 00 00");
  WriteBytes(Path("new.gsl"), Bytes(500, 0xFF));
  ASSERT_TRUE(CreateEmptyLibrary(Path("new.gsl")).ok());
  EXPECT_EQ(ReadBytes(Path("new.gsl")), expected);
  ASSERT_TRUE(RemGob("000000.gob", Path("b.gob")).ok());
  EXPECT_EQ(ReadBytes(Path("b.gob")), expected);
  // Insertions grow it into the library of the worked example.
  ASSERT_TRUE(AddGob(Path("a.gob"), Path("new.gsl")).ok());
  WriteBytes(Path("b.gob"), RawGob("000000.gob", block_b_));
  ASSERT_TRUE(AddGob(Path("b.gob"), Path("new.gsl")).ok());
  EXPECT_EQ(ReadBytes(Path("new.gsl")), ExpectedTwoEntryLibrary());
  EXPECT_EQ(CreateEmptyLibrary(Path("no/such/dir.gsl")).fault(), Fault::kCannotCreate);
}

}  // namespace
}  // namespace kestav
