/*
 * Tests Lay2Gob, which writes one layout as a gob file, and Lays2Gob, which joins two layouts into
 * one gob; Gob2Lay and ReadGobObjects read the result back. The gob has a 64-byte header: its name
 * starts at byte 36, and the 32-bit little-endian value at byte 28 is the size of the record
 * block. Each record is 38 bytes plus its name. A failed conversion leaves the output file as it
 * was, and write failures are injected with os::ArmFault.
 */
#include "geo/layout_to_gob.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "geo/gob_to_layout.h"
#include "platform/byte_stream.h"
#include "platform/fault_injection.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using testing::Bytes;

const char kHead[] = "V1.0,N35 30.0000,E139 15.0000\r\n";

// Reads the NUL-terminated gob name stored from byte 36 of the header.
std::string GobName(const Bytes& gob) {
  return std::string(reinterpret_cast<const char*>(gob.data()) + 36);
}

// Makes count object lines named prefix plus index, for example a0 to a449, each ending in CR LF.
std::string Objects(const std::string& prefix, int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += prefix + std::to_string(i) + ",1.0,2.0,3.0\r\n";
  return lines;
}

class Lay2GobTest : public testing::TempDirTest {
 protected:
  // Disarms any injected fault so that it cannot reach the next test.
  void TearDown() override {
    os::DisarmFault();
    TempDirTest::TearDown();
  }
  std::string Layout(const std::string& name, const std::string& text) {
    testing::WriteText(Path(name), text);
    return Path(name);
  }
  Bytes Gob() { return testing::ReadBytes(Path("out.gob")); }
};

TEST_F(Lay2GobTest, WritesTheGobByteForByte) {
  ASSERT_TRUE(Lay2Gob(Layout("a.lay", std::string(kHead) + "mast,0.0,0.0,-45.0\r\n"),
                      Path("out.gob"))
                  .ok());
  // The whole file is fixed, header and the one record; the record bytes equal kMastRecord in
  // object_record_test.
  EXPECT_EQ(Gob(), testing::Hex("42 53 47 49 41 42 33 00 64 00 00 00 01 00 00 00"
                                " 6A 00 00 00 00 0A 00 00 40 00 00 00 2A 00 00 00"
                                " 2A 00 00 00 31 65 30 36 33 30 2E 67 6F 62 00 00"
                                " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                " 04 00 6D 61 73 74 CD CD D8 9F AE 32 3C 00 CD CD"
                                " B0 85 5B B0 05 63 CD CD 00 00 00 00 00 00 00 00"
                                " 00 00 00 00 00 00 00 00 00 E0"));
}

TEST_F(Lay2GobTest, ALayoutWithoutObjectsGivesAnEmptyGobNamedAfterTheReference) {
  ASSERT_TRUE(Lay2Gob(Layout("a.lay", kHead), Path("out.gob")).ok());
  // With no objects, the gob is just a header with an empty block.
  EXPECT_EQ(Gob(), testing::RawGob("1e0630.gob", {}));
}

TEST_F(Lay2GobTest, NamesTheGobAfterTheFirstObjectOrTheFirstReference) {
  std::string east = Layout("east.lay", std::string(kHead) + "far,20000.0,0.0,0.0\r\n");
  ASSERT_TRUE(Lay2Gob(east, Path("out.gob")).ok());
  // Lay2Gob takes the name from the first object's position, so one object 20000 m east changes
  // it.
  EXPECT_EQ(GobName(Gob()), "1e0632.gob");
  ASSERT_TRUE(Lays2Gob(east, Layout("b.lay", "V1.0,S10 0.0,W10 0.0\r\nb,0,0,0\r\n"),
                       Path("out.gob"))
                  .ok());
  // Lays2Gob gives the name that the first layout's reference gives, even though b.lay lies
  // elsewhere.
  EXPECT_EQ(GobName(Gob()), "1e0630.gob");
}

TEST_F(Lay2GobTest, ARoundTripRecentresTheLayout) {
  std::string layout = Layout(
      "a.lay", std::string(kHead) + "hut,100.0,200.0,90.0\r\ntower,-50.0,-20.0,270.0\r\n");
  ASSERT_TRUE(Lay2Gob(layout, Path("out.gob")).ok());
  ASSERT_TRUE(Gob2Lay(Path("out.gob"), Path("back.lay")).ok());
  // Gob2Lay puts the new reference at the objects' mean. The offsets (100,200) and (-50,-20) have
  // the mean (25,90), so they become (75,110) and (-75,-110). The heading 270 comes back as -90.
  EXPECT_EQ(testing::ReadText(Path("back.lay")),
            "V1.0,N35 30.0486,E139 15.0166\r\n"
            "hut,75.0,110.0,90.0\r\n"
            "tower,-75.0,-110.0,-90.0\r\n");
}

TEST_F(Lay2GobTest, AnEmptyNameEndsTheObjectsForTheReader) {
  ASSERT_TRUE(Lay2Gob(Layout("a.lay", std::string(kHead) +
                                          "a,0.0,0.0,0.0\r\n,1.0,2.0,3.0\r\nb,0.0,0.0,0.0\r\n"),
                      Path("out.gob"))
                  .ok());
  // The nameless line is still written, as a 38-byte record; the other two are 39 bytes each, 38
  // plus a one-character name.
  EXPECT_EQ(testing::GetLE32(Gob(), 28), 39u + 38u + 39u);  // all three records are written
  std::vector<geo::LayoutObject> objects;
  // The reader stops at the zero name length, so b is never reached.
  ASSERT_TRUE(ReadGobObjects(Path("out.gob"), &objects).ok());
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].name, "a");
}

TEST_F(Lay2GobTest, TwoLayoutsShareTheLimitOf500Objects) {
  std::string a = Layout("a.lay", kHead + Objects("a", 450));
  std::string b = Layout("b.lay", kHead + Objects("b", 100));
  ASSERT_TRUE(Lays2Gob(a, b, Path("out.gob")).ok());
  std::vector<geo::LayoutObject> objects;
  ASSERT_TRUE(ReadGobObjects(Path("out.gob"), &objects).ok());
  // Only 50 of b's 100 objects fit after a's 450.
  ASSERT_EQ(objects.size(), 500u);
  EXPECT_EQ(objects[449].name, "a449");
  EXPECT_EQ(objects[450].name, "b0");
  EXPECT_EQ(objects[499].name, "b49");
  // 10 + 90 + 350 names of 2, 3 and 4 characters, then 10 + 40 of 2 and 3.
  uint32_t expected = 500 * 38 + 10 * 2 + 90 * 3 + 350 * 4 + 10 * 2 + 40 * 3;
  EXPECT_EQ(testing::GetLE32(Gob(), 28), expected);
  EXPECT_EQ(Gob().size(), 64u + expected);

  // b twice gives 200 objects, which is under the limit, and b0 follows b99.
  ASSERT_TRUE(Lays2Gob(b, b, Path("out.gob")).ok());
  ASSERT_TRUE(ReadGobObjects(Path("out.gob"), &objects).ok());
  ASSERT_EQ(objects.size(), 200u);
  EXPECT_EQ(objects[100].name, "b0");
}

TEST_F(Lay2GobTest, WritesNothingWhenAnInputIsMissingOrEmpty) {
  const std::string good = Layout("good.lay", kHead + Objects("o", 500));
  const std::string empty = Layout("empty.lay", "");
  const std::string missing = Path("missing.lay");
  const Bytes before = {1, 2, 3};
  const struct {
    const char* what;
    std::string a, b;  // b empty: Lay2Gob of a
    Fault fault;
  } cases[] = {
      {"missing layout", missing, "", Fault::kCannotOpen},
      {"empty layout", empty, "", Fault::kEmptyLayout},
      {"missing first layout", missing, good, Fault::kCannotOpen},
      {"missing second layout", good, missing, Fault::kCannotOpen},
      // The first line of the second layout is read even with a full table.
      {"empty second layout", good, empty, Fault::kEmptyLayout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Known bytes are written first, so that any write to out.gob would show.
    testing::WriteBytes(Path("out.gob"), before);
    // An empty b selects Lay2Gob of a alone.
    Status s = c.b.empty() ? Lay2Gob(c.a, Path("out.gob")) : Lays2Gob(c.a, c.b, Path("out.gob"));
    EXPECT_EQ(s.fault(), c.fault);
    EXPECT_EQ(Gob(), before);
  }
}

TEST_F(Lay2GobTest, ReportsAGobThatCannotBeWritten) {
  const std::string layout = Layout("a.lay", kHead + Objects("o", 3));
  // The directory no does not exist, so the gob cannot be created.
  EXPECT_EQ(Lay2Gob(layout, Path("no/out.gob")).fault(), Fault::kCannotCreate);
  // The first write fails with ENOSPC.
  os::ArmFault({os::Call::kWrite, 1, ENOSPC});
  EXPECT_EQ(Lay2Gob(layout, Path("out.gob")).fault(), Fault::kWriteFailed);
  os::DisarmFault();
  // The layout may be replaced by its gob.
  ASSERT_TRUE(Lay2Gob(layout, layout).ok());
  // The gob holds all three records of 2 + 38 bytes each, so the layout was read in full before
  // its file was replaced.
  EXPECT_EQ(testing::ReadBytes(layout).size(), 64u + 3 * (2 + 38));
}

}  // namespace
}  // namespace kestav
