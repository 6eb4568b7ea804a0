/*
 * Tests longitude handling near 180 degrees. ShortestArc finds the smallest arc that holds a set
 * of longitudes by leaving out the widest gap between them, and WrapLongitude folds a longitude
 * back into the range -180 to 180. ShorterArcMean averages positions along that arc, and
 * SetShorterArcOffsets sets east offsets from that mean. Gob2LayOnShorterArc uses them, so a gob
 * over the meridian gets small offsets, while any other gob gives the same bytes as Gob2Lay.
 */
#include "geo/meridian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "geo/gob_to_layout.h"
#include "geo/object_record.h"
#include "support/test_support.h"

namespace kestav {
namespace {

using geo::LayoutObject;
using testing::Bytes;

// Only the name and position are set; the other fields keep their defaults.
LayoutObject At(double lat, double lon, const char* name = "o") {
  LayoutObject o;
  o.name = name;
  o.latitude = lat;
  o.longitude = lon;
  return o;
}

// Stricter than ==: -0 and 0 differ here.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ShortestArcTest, LeavesOutTheWidestGap) {
  struct Case {
    std::vector<double> longitudes;
    double west, span;
    bool crosses;
  };
  // {179.9, -179.9} leaves out the 359.8-degree gap between them, so the arc starts at 179.9 and
  // spans 0.2 over the meridian. In {0, 120, 240} all three gaps are 120, and the one over 0 is
  // the gap left out.
  const Case cases[] = {
      {{}, 0, 0, false},
      {{139.25}, 139.25, 0, false},
      {{10, 20, 15}, 10, 10, false},
      {{-10, 10}, -10, 20, false},
      {{179.9, -179.9}, 179.9, 0.2, true},
      {{-179.95, 179.97, 179.99, -179.9}, 179.97, 0.13, true},
      {{180.003, 179.99}, 179.99, 0.013, true},  // a layout's longitude past 180
      {{-180.0, 179.0}, 179.0, 1.0, false},      // -180 is 180: not past it
      {{0, 120, 240}, 0, 240, true},             // a tie keeps the gap over 0 out
  };
  for (const Case& c : cases) {
    const geo::LongitudeArc arc = geo::ShortestArc(c.longitudes);
    SCOPED_TRACE(::testing::PrintToString(c.longitudes));
    EXPECT_NEAR(arc.west, c.west, 1e-9);
    EXPECT_NEAR(arc.span, c.span, 1e-9);
    EXPECT_EQ(arc.CrossesMeridian(), c.crosses);
  }
}

TEST(ShortestArcTest, WrapLongitudeKeepsWhatIsInRange) {
  const double cases[][2] = {{180.0, 180.0},   {-180.0, -180.0}, {179.5, 179.5},
                             {180.5, -179.5},  {-180.5, 179.5},  {540.0, 180.0},
                             {-539.0, -179.0}, {0.0, 0.0},       {360.25, 0.25}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(geo::WrapLongitude(c[0]), c[1]) << c[0];
}

TEST(ShorterArcMeanTest, IsThePlainMeanBitForBitAwayFromTheMeridian) {
  // The spread 139.2333 to 151.2 does not cross 180, so the plain mean must come out bit for bit.
  const std::vector<LayoutObject> objects = {At(35.5, 139.25), At(35.51, 139.26),
                                             At(35.49, 139.2333), At(-33.9, 151.2)};
  const geo::ReferencePoint plain = MeanPosition(objects);
  const geo::ReferencePoint on_arc = geo::ShorterArcMean(objects);
  EXPECT_TRUE(SameBits(plain.latitude, on_arc.latitude));
  EXPECT_TRUE(SameBits(plain.longitude, on_arc.longitude));
}

TEST(ShorterArcMeanTest, TakesTheMeanAlongTheArcOverTheMeridian) {
  std::vector<LayoutObject> objects = {At(0, 179.9, "a"), At(0, -179.9, "b"), At(0, 179.95, "c")};
  const geo::ReferencePoint mean = geo::ShorterArcMean(objects);
  // 179.9, 180.1 and 179.95 have the mean 179.98333 on the arc.
  EXPECT_NEAR(mean.longitude, 179.98333333, 1e-6);
  geo::SetShorterArcOffsets(mean, &objects);
  // A tenth of a degree of longitude at the equator is some 11 km.
  const double tenth = 0.1 * static_cast<double>(geo::MetersPerDegreeLon(0));
  // 179.9 - 179.98333 is -0.08333 degrees, which is -0.8333 tenths; b's 180.1 gives +1.1667
  // tenths, and c gives -0.3333.
  EXPECT_NEAR(objects[0].east, -0.8333333 * tenth, 0.01);
  EXPECT_NEAR(objects[1].east, 1.1666667 * tenth, 0.01);
  EXPECT_NEAR(objects[2].east, -0.3333333 * tenth, 0.01);

  // West of the meridian on average: the mean wraps to a western longitude.
  const std::vector<LayoutObject> west = {At(0, 179.99), At(0, -179.9), At(0, -179.8)};
  // 179.99, 180.1 and 180.2 have the mean 180.0967, which wraps to -179.9033.
  EXPECT_NEAR(geo::ShorterArcMean(west).longitude, -179.9033333, 1e-6);
}

class Gob2LayOnShorterArcTest : public testing::TempDirTest {
 protected:
  // Both conversions of one gob: the plain one and the shorter arc's.
  void Convert(const std::vector<LayoutObject>& objects) {
    Bytes block;
    // Each object is written as a gob record into one block, which then goes into a raw gob named
    // x.gob.
    for (const LayoutObject& o : objects) geo::WriteGobObjectRecord(&block, o);
    testing::WriteBytes(Path("in.gob"), testing::RawGob("x.gob", block));
    ASSERT_TRUE(Gob2Lay(Path("in.gob"), Path("plain.lay")).ok());
    ASSERT_TRUE(Gob2LayOnShorterArc(Path("in.gob"), Path("arc.lay")).ok());
  }
};

TEST_F(Gob2LayOnShorterArcTest, WritesThePlainLayoutOfAnOrdinaryGob) {
  Convert({At(35.5, 139.25, "mast"), At(35.501, 139.2512, "hut"), At(35.4987, 139.2499, "shed")});
  EXPECT_EQ(testing::ReadBytes(Path("arc.lay")), testing::ReadBytes(Path("plain.lay")));
}

TEST_F(Gob2LayOnShorterArcTest, KeepsOffsetsSmallAcrossTheMeridian) {
  Convert({At(0, 179.9, "a"), At(0, -179.9, "b")});
  // The plain mean longitude of 179.9 and -179.9 is 0, so each object lies about 20,000 km away.
  EXPECT_EQ(testing::ReadText(Path("plain.lay")),
            "V1.0,N0 0.0000,W0 0.0000\r\na,20026368.1,0.0,0.0\r\nb,-20026368.1,0.0,0.0\r\n");
  // On the arc the mean is 180, printed as E179 60.0000, and each object lies one tenth of a
  // degree, 11131.9 m, away.
  EXPECT_EQ(testing::ReadText(Path("arc.lay")),
            "V1.0,N0 0.0000,E179 60.0000\r\na,-11131.9,0.0,0.0\r\nb,11131.9,0.0,0.0\r\n");
  testing::WriteBytes(Path("none.gob"), testing::RawGob("x.gob", {}));
  // With no objects there is no mean, so the conversion fails.
  EXPECT_EQ(Gob2LayOnShorterArc(Path("none.gob"), Path("none.lay")).fault(), Fault::kNoObjects);
}

}  // namespace
}  // namespace kestav
