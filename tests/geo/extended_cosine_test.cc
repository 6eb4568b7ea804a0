// ExtendedCos on every build: the table of cases made on Linux from MPFR
// (cosine_cases.inc), which the Windows builds cannot compute themselves.
#include "geo/extended_cosine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "geo/coordinates.h"

namespace kestav::geo {
namespace {

struct CosineCase {
  uint64_t argument;     // the double's bits
  uint16_t top;          // the cosine's sign and exponent
  uint64_t significand;  // and its 64-bit significand
};

const CosineCase kCases[] = {
#include "cosine_cases.inc"
};

double ArgumentOf(const CosineCase& c) {
  double x;
  std::memcpy(&x, &c.argument, sizeof x);
  return x;
}

void BitsOf(long double v, uint16_t* top, uint64_t* significand) {
  std::memcpy(significand, &v, sizeof *significand);
  std::memcpy(top, reinterpret_cast<const char*>(&v) + 8, sizeof *top);
}

TEST(ExtendedCosine, GivesTheCorrectlyRoundedValueOfEveryTableCase) {
  int wrong = 0;
  for (const CosineCase& c : kCases) {
    uint16_t top;
    uint64_t significand;
    BitsOf(ExtendedCos(ArgumentOf(c)), &top, &significand);
    if (top != c.top || significand != c.significand) {
      ADD_FAILURE() << std::hexfloat << ArgumentOf(c) << ": got " << std::hex << top << ":"
                    << significand << ", want " << c.top << ":" << c.significand;
      if (++wrong == 10) break;
    }
  }
}

TEST(ExtendedCosine, IsEvenAndGivesNanOutsideTheNumbers) {
  for (const CosineCase& c : kCases) {
    const double x = ArgumentOf(c);
    const long double a = ExtendedCos(x), b = ExtendedCos(-x);
    ASSERT_EQ(std::memcmp(&a, &b, 10), 0) << std::hexfloat << x;
  }
  for (double x : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    EXPECT_TRUE(std::isnan(ExtendedCos(x))) << x;
    EXPECT_EQ(cosine_detail::DecidingPrecision(x), 0);
  }
}

// Just above a midpoint of the extended values next to 1, by m^4 2^-128 / 24:
// for the smallest m the first evaluation (128 bits) cannot tell on which
// side, a longer one can.
TEST(ExtendedCosine, EvaluatesAgainWithMorePrecisionNextToAMidpoint) {
  EXPECT_EQ(cosine_detail::DecidingPrecision(0.5), 128);
  for (int m = 1; m < 200; m += 2) {
    const double x = std::ldexp(m, -32);
    if (m <= 5) {
      EXPECT_EQ(cosine_detail::DecidingPrecision(x), 256) << m;
    }
    // cos x = 1 - m^2 2^-65 + (less than a hundredth of a unit): the
    // midpoint rounds up to 1 - (m^2 - 1) 2^-65, an even number of half units.
    const long double want = 1.0L - static_cast<long double>(m * m - 1) * 0x1p-65L;
    EXPECT_EQ(ExtendedCos(x), want) << m;
  }
}

// The scales take the cosine of the radians of the latitude: at the poles
// that is 4.48e-11, not zero (the ten-digit pi lies below pi).
TEST(ExtendedCosine, IsTheCosineOfTheLongitudeScales) {
  for (double lat : {90.0, -90.0}) {
    const long double c = ExtendedCos(ScaleRadians(lat));
    EXPECT_GT(c, 4.4e-11L);
    EXPECT_LT(c, 4.5e-11L);
    EXPECT_EQ(DegreesPerMeterLon(lat), 360.0L / (c * 40075000.0L));
  }
}

}  // namespace
}  // namespace kestav::geo
