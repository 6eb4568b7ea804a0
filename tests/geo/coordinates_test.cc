#include "geo/coordinates.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "geo/degrees_text.h"
#include "geo/gob_name.h"

namespace kestav::geo {
namespace {

// Doubles are compared for equality: every digit of the decoded values is
// part of what the files store and print.

struct LatitudeCase {
  double latitude;
  int32_t whole;
  uint16_t fraction;
  double decoded;
};

TEST(LatitudeEncoding, EncodesAndDecodesExactly) {
  const LatitudeCase cases[] = {
      {35.5, 3945134, 0x9FD8, 35.499999999906855},
      // A southern latitude: the fraction is the two's complement of the
      // part below one metre, but it is decoded away from zero.
      {-33.9, -3767325, 0x4295, -33.89999568225003},
      {0.0, 0, 0, 0.0},
      // The product is rounded to double once, from extended precision; in
      // double steps the fraction would be 0xC6C8.
      {-87.7325, -9749761, 0xC6C7, -87.73250497566137},
  };
  for (const LatitudeCase& c : cases) {
    SCOPED_TRACE(c.latitude);
    Meters48 m = LatitudeToMeters48(c.latitude);
    EXPECT_EQ(m.whole, c.whole);
    EXPECT_EQ(m.fraction, c.fraction);
    EXPECT_EQ(Meters48ToLatitude(m.whole, m.fraction), c.decoded);
  }
}

struct AngleCase {
  double degrees;
  uint32_t whole;
  uint16_t fraction;
  double decoded;
};

TEST(AngleEncoding, EncodesAndDecodesExactly) {
  const AngleCase cases[] = {
      {139.25, 0x6305B05B, 0x85B0, 139.25000004190906},
      {-70.6, 0xCDCBA987, 0xE543, -70.60000010821952},
      // Half a unit above the angle: the fraction of zero degrees is 0x8000.
      {0.0, 0, 0x8000, 4.1909515857696533203125e-08},
      // 180 degrees reads back as a western angle, with its fraction
      // subtracted.
      {180.0, 0x80000000, 0x8000, -180.00000004190952},
  };
  for (const AngleCase& c : cases) {
    SCOPED_TRACE(c.degrees);
    Angle48 a = DegreesToAngle48(c.degrees);
    EXPECT_EQ(a.whole, c.whole);
    EXPECT_EQ(a.fraction, c.fraction);
    EXPECT_EQ(Angle48ToDegrees(static_cast<int32_t>(a.whole), a.fraction), c.decoded);
  }
}

TEST(AngleEncoding, HeadingsWrapAtFullTurns) {
  const struct {
    double degrees;
    uint32_t whole;
  } cases[] = {
      {45, 0x20000000}, {90, 0x40000000},  {180, 0x80000000}, {270, 0xC0000000},
      {-90, 0xC0000000}, {360, 0},         {370, 0x071C71C7},
      // Far beyond 2^63 units: a defined result rather than an undefined
      // conversion.
      {1e30, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    EXPECT_EQ(DegreesToAngle32(c.degrees), c.whole);
  }
  EXPECT_EQ(Angle32ToDegrees(static_cast<int32_t>(0x80000000u)), -180.0);
  EXPECT_EQ(Angle32ToDegrees(static_cast<int32_t>(0xC0000000u)), -90.0);
  EXPECT_EQ(Angle32ToDegrees(0x40000000), 90.0);
}

TEST(TruncLow32, TruncatesTowardZeroAndKeepsTheLowBits) {
  const long double two63 = 9223372036854775808.0L;
  const long double inf = std::numeric_limits<long double>::infinity();
  const struct {
    long double x;
    uint32_t expected;
  } cases[] = {
      {2.9L, 2},
      {-2.9L, 0xFFFFFFFE},
      {-0.5L, 0},
      {2147483653.0L, 0x80000005},            // 2^31 + 5 wraps
      {3 * 4294967296.0L + 7.5L, 7},          // modulo 2^32
      {9223372036854774784.0L, 0xFFFFFC00},  // the largest double below 2^63
      {two63 - 1, 0xFFFFFFFF},
      // Out of range of a 64-bit integer: 0 by definition.
      {two63, 0},
      {-two63, 0},
      {1e30L, 0},
      {inf, 0},
      {-inf, 0},
      {std::numeric_limits<long double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.x));
    EXPECT_EQ(TruncLow32(c.x), c.expected);
  }
}

TEST(GobName, NamesTheAreaOfAPosition) {
  const struct {
    double latitude, longitude;
    const char* name;
  } cases[] = {
      {35.5, 139.25, "1e0630.gob"},  {-33.9, -70.6, "e34cdc.gob"},
      {0, 0, "000000.gob"},          {51.4775, -0.0015, "2baffe.gob"},
      {-0.0001, -0.0001, "ffeffe.gob"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GobNameForPosition(c.latitude, c.longitude), c.name)
        << c.latitude << ", " << c.longitude;
  }
}

TEST(DegreesText, SplitsIntoLetterDegreesAndMinutes) {
  EXPECT_EQ(WholeDegrees(-33.9), 33);
  EXPECT_EQ(DecimalMinutes(-33.9), 53.999999999999915);
  EXPECT_EQ(WholeDegrees(35.999999999), 35);
  EXPECT_EQ(DecimalMinutes(35.999999999), 59.99999994000021);
  // Minutes are not carried into the degrees.
  char text[32];
  std::snprintf(text, sizeof text, "%d %0.4f", WholeDegrees(35.999999999),
                DecimalMinutes(35.999999999));
  EXPECT_STREQ(text, "35 60.0000");
  // The 32-bit negation of -2^31 stays defined.
  EXPECT_EQ(WholeDegrees(-2147483648.5), INT_MIN);
  EXPECT_EQ(WholeDegrees(std::nan("")), 0);

  const struct {
    double x;
    char ns, ew;
  } letters[] = {{0.0, 'N', 'E'}, {-0.0, 'N', 'E'}, {1e-300, 'N', 'E'}, {-1e-300, 'S', 'W'}};
  for (const auto& c : letters) {
    EXPECT_EQ(HemisphereNS(c.x), c.ns) << c.x;
    EXPECT_EQ(HemisphereEW(c.x), c.ew) << c.x;
  }
}

TEST(LongitudeScale, StaysFiniteAtThePoles) {
  for (double lat : {90.0, -90.0}) {
    double per_meter = DegreesPerMeterLon(lat), per_degree = MetersPerDegreeLon(lat);
    EXPECT_TRUE(std::isfinite(per_meter) && per_meter > 0) << lat;
    EXPECT_TRUE(std::isfinite(per_degree) && per_degree > 0) << lat;
  }
}

}  // namespace
}  // namespace kestav::geo
