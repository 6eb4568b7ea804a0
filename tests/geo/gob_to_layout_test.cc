/*
 * Tests Gob2Lay, which reads the object records of a gob and writes a layout: a "V1.0" line with
 * the reference position, then one line per object with its name, east offset, north offset and
 * heading. Each test writes raw gob bytes into a temporary folder, converts them, and compares
 * either the layout text or the returned fault. The cases cover where the reading of records
 * stops, which inputs give no layout at all, and the faults for opening, creating and writing
 * files. TearDown disarms fault injection, so a fault armed by one test cannot reach the next.
 */
#include "geo/gob_to_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "geo/object_record.h"
#include "platform/byte_stream.h"
#include "platform/fault_injection.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using geo::LayoutObject;
using testing::Bytes;

// The bytes of one object record holding only a name, a position and a heading; every other field
// of the object keeps its default.
Bytes Record(const std::string& name, double lat, double lon, double heading) {
  LayoutObject o;
  o.name = name;
  o.latitude = lat;
  o.longitude = lon;
  o.heading = heading;
  Bytes b;
  geo::WriteGobObjectRecord(&b, o);
  return b;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Read alone, the mast is its own mean position, so its offsets are 0.0,0.0 and the reference is
// 35.5 = N35 30.0000 and 139.25 = E139 15.0000.
const Bytes kMast = Record("mast", 35.5, 139.25, -45);
const Bytes kFar = Record("far", -60, -100, 0);  // would move the mean if it were read
const char kMastLayout[] = "V1.0,N35 30.0000,E139 15.0000\r\nmast,0.0,0.0,-45.0\r\n";

class Gob2LayTest : public testing::TempDirTest {
 protected:
  // Disarming here also runs when an assertion ends a test early, so an armed ENOSPC write fault
  // never carries over.
  void TearDown() override {
    os::DisarmFault();
    TempDirTest::TearDown();
  }
  // Every call reuses in.gob and out.lay, so each conversion overwrites the previous input and
  // output.
  Status Convert(const Bytes& gob) {
    testing::WriteBytes(Path("in.gob"), gob);
    return Gob2Lay(Path("in.gob"), Path("out.lay"));
  }
  std::string Layout() { return testing::ReadText(Path("out.lay")); }
};

TEST_F(Gob2LayTest, WritesTheObjectsAroundTheirMeanPosition) {
  ASSERT_TRUE(Convert(testing::RawGob("1e0630.gob", kMast)).ok());
  EXPECT_EQ(Layout(), kMastLayout);
}

// The mean of 179.9 and -179.9 is taken arithmetically, as 0, so the two objects lie almost half
// the equator away on either side: 179.9 degrees at 40075000/360 metres per degree is about
// 20026368.1 metres.
TEST_F(Gob2LayTest, TheMeanDoesNotWrapAtTheMeridian) {
  ASSERT_TRUE(Convert(testing::RawGob("x.gob", Concat({Record("a", 0, 179.9, 0),
                                                        Record("b", 0, -179.9, 0)})))
                  .ok());
  EXPECT_EQ(Layout(),
            "V1.0,N0 0.0000,W0 0.0000\r\n"
            "a,20026368.1,0.0,0.0\r\n"
            "b,-20026368.1,0.0,0.0\r\n");
}

TEST_F(Gob2LayTest, ReadsThePlaceholderOfAnEmptyGobAsOneObject) {
  // An empty gob's placeholder record still counts as one object, a nameless one at the origin, so
  // it does not give kNoObjects.
  Bytes placeholder = testing::Hex(
      "02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
      " 06 00 62 72 69 64 67 65 00 00 00 00 00 00 00 00 F1 D8 FF FF 00 00");
  ASSERT_TRUE(Convert(testing::RawGob("01a2b3.gob", placeholder)).ok());
  EXPECT_EQ(Layout(), "V1.0,N0 0.0000,E0 0.0000\r\n,0.0,0.0,0.0\r\n");
}

// Every case stops before kFar; if kFar were read, the mean and the reference line would differ
// from kMastLayout.
TEST_F(Gob2LayTest, ReadsOnlyTheRecordsOfTheFirstEntry) {
  const auto mast_size = static_cast<uint32_t>(kMast.size());
  // A library: the first block at 96, the second at 160.
  Bytes library = testing::RawContainer(
      {{96, mast_size, mast_size, "1e0630.gob"}, {160, 41, 41, "ffffff.gob"}},
      Concat({Bytes(8, 0), kMast, Bytes(22, 0), kFar}));
  const struct {
    const char* rule;
    Bytes gob;
  } cases[] = {
      {"the first entry of a library", library},
      {"up to a zero name length", testing::RawGob("g", Concat({kMast, {0, 0}, kFar}))},
      {"up to the end of the entry's data",
       testing::RawContainer({{64, mast_size, mast_size, "g"}}, Concat({Bytes(8, 0), kMast, kFar}))},
      {"up to the end of the file, inside a record",
       [&] {
         // Cutting 5 bytes leaves kFar's record unfinished; the partial record is dropped, and the
         // conversion still succeeds.
         Bytes g = testing::RawGob("g", Concat({kMast, kFar}));
         g.resize(g.size() - 5);
         return g;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    ASSERT_TRUE(Convert(c.gob).ok());
    EXPECT_EQ(Layout(), kMastLayout);
  }
}

// With 501 records only 500 are read: the header plus 500 object lines make 501 newlines, and
// kFar's name never appears.
TEST_F(Gob2LayTest, ReadsAtMost500Records) {
  Bytes block;
  for (int i = 0; i < 500; ++i) block = Concat({block, kMast});
  block = Concat({block, kFar});
  ASSERT_TRUE(Convert(testing::RawGob("g", block)).ok());
  std::string layout = Layout();
  EXPECT_EQ(layout.rfind("V1.0,N35 30.0000,E139 15.0000\r\n", 0), 0u);
  EXPECT_EQ(std::count(layout.begin(), layout.end(), '\n'), 501);
  EXPECT_EQ(layout.find("far"), std::string::npos);
}

TEST_F(Gob2LayTest, AGobWithoutObjectsGivesNoLayout) {
  const struct {
    const char* what;
    Bytes gob;
  } cases[] = {
      {"no data", testing::RawGob("g", {})},
      {"a zero name length first", testing::RawGob("g", Concat({{0, 0}, kMast}))},
      {"the only record cut short", testing::RawGob("g", Bytes(kMast.begin(), kMast.end() - 1))},
      {"shorter than a header", Bytes(10, 0x41)},
      {"data beyond the end of the file",
       testing::RawContainer({{4096, 42, 42, "g"}}, Concat({Bytes(8, 0), kMast}))},
  };
  // In each case the conversion reports kNoObjects and leaves no out.lay behind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Convert(c.gob).fault(), Fault::kNoObjects);
    EXPECT_FALSE(testing::Exists(Path("out.lay")));
  }
}

// A missing input gives kCannotOpen, an output in a missing folder gives kCannotCreate, and a
// write failing with ENOSPC gives kWriteFailed.
TEST_F(Gob2LayTest, ReportsFilesThatCannotBeOpenedOrWritten) {
  EXPECT_EQ(Gob2Lay(Path("missing.gob"), Path("out.lay")).fault(), Fault::kCannotOpen);
  EXPECT_FALSE(testing::Exists(Path("out.lay")));

  testing::WriteBytes(Path("in.gob"), testing::RawGob("g", kMast));
  EXPECT_EQ(Gob2Lay(Path("in.gob"), Path("no/out.lay")).fault(), Fault::kCannotCreate);

  os::ArmFault({os::Call::kWrite, 1, ENOSPC});
  EXPECT_EQ(Gob2Lay(Path("in.gob"), Path("out.lay")).fault(), Fault::kWriteFailed);
}

// With the same path for input and output, the gob is read completely before the layout replaces
// it.
TEST_F(Gob2LayTest, TheGobMayBeReplacedByItsLayout) {
  testing::WriteBytes(Path("same"), testing::RawGob("g", kMast));
  ASSERT_TRUE(Gob2Lay(Path("same"), Path("same")).ok());
  EXPECT_EQ(testing::ReadText(Path("same")), kMastLayout);
}

}  // namespace
}  // namespace kestav
