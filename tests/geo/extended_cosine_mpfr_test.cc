// ExtendedCos against MPFR (Linux only): a million arguments as the formats
// produce them, the table of cases that the Windows builds check, the
// arguments next to the poles, and the constants themselves.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <random>

#include "cosine_arguments.h"
#include "geo/coordinates.h"
#include "geo/extended_cosine.h"

namespace kestav::geo {
namespace {

using testing::FormatLatitude;
using testing::MpfrCos;

struct CosineCase {
  uint64_t argument;
  uint16_t top;
  uint64_t significand;
};

const CosineCase kCases[] = {
#include "cosine_cases.inc"
};

bool Same(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// Checks ExtendedCos against MPFR at x; counts the precision that decided it.
void Check(double x, std::map<int, long>* precisions, int* wrong) {
  const long double got = ExtendedCos(x), want = MpfrCos(x);
  ++(*precisions)[cosine_detail::DecidingPrecision(x)];
  if (!Same(got, want) && ++*wrong <= 10) {
    ADD_FAILURE() << std::hexfloat << x << ": " << got << ", MPFR " << want;
  }
}

void Report(const char* what, const std::map<int, long>& precisions) {
  std::cout << what << ", decided with";
  for (const auto& [bits, count] : precisions) std::cout << " " << bits << " bits: " << count << ";";
  std::cout << "\n";
}

TEST(ExtendedCosineMpfr, AgreesOnAMillionArgumentsOfTheFormats) {
  std::mt19937_64 random(1);
  std::map<int, long> precisions;
  int wrong = 0;
  for (int i = 0; i < 1000000; ++i) Check(ScaleRadians(FormatLatitude(random)), &precisions, &wrong);
  EXPECT_EQ(wrong, 0);
  Report("a million arguments", precisions);
}

TEST(ExtendedCosineMpfr, AgreesNextToThePoles) {
  std::map<int, long> precisions;
  int wrong = 0;
  for (double pole : {90.0, -90.0, 270.0}) {
    double below = pole, above = pole;
    for (int i = 0; i < 20000; ++i) {
      Check(ScaleRadians(below), &precisions, &wrong);
      Check(ScaleRadians(above), &precisions, &wrong);
      below = std::nextafter(below, -INFINITY);
      above = std::nextafter(above, INFINITY);
    }
  }
  EXPECT_EQ(wrong, 0);
  Report("next to the poles", precisions);
}

// The table every build checks is MPFR's: its rows are remade here.
TEST(ExtendedCosineMpfr, TableOfCasesIsMpfrs) {
  std::map<int, long> precisions;
  int wrong = 0;
  for (const CosineCase& c : kCases) {
    double x;
    std::memcpy(&x, &c.argument, sizeof x);
    const long double want = MpfrCos(x);
    uint64_t significand;
    uint16_t top;
    std::memcpy(&significand, &want, 8);
    std::memcpy(&top, reinterpret_cast<const char*>(&want) + 8, 2);
    EXPECT_TRUE(top == c.top && significand == c.significand) << std::hexfloat << x;
    Check(x, &precisions, &wrong);
  }
  EXPECT_EQ(wrong, 0);
  Report("the table of cases", precisions);
}

// The words of 2/pi and pi/2, truncated, against MPFR's pi to 4096 bits.
TEST(ExtendedCosineMpfr, ConstantsAreTheTruncatedBitsOfPi) {
  mpfr_t v, w;
  mpfr_inits2(4096, v, w, static_cast<mpfr_ptr>(nullptr));
  const auto words = [&](mpfr_t value, const uint32_t* table, int count) {
    for (int i = 0; i < count; ++i) {
      mpfr_floor(w, value);
      EXPECT_EQ(mpfr_get_ui(w, MPFR_RNDN), table[i]) << "word " << i;
      mpfr_sub(value, value, w, MPFR_RNDN);
      mpfr_mul_2ui(value, value, 32, MPFR_RNDN);
    }
  };
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_ui_div(v, 2, v, MPFR_RNDN);
  mpfr_mul_2ui(v, v, 32, MPFR_RNDN);
  words(v, cosine_detail::kTwoOverPi, cosine_detail::kTwoOverPiWords);
  mpfr_const_pi(v, MPFR_RNDN);
  mpfr_div_2ui(v, v, 1, MPFR_RNDN);
  words(v, cosine_detail::kHalfPi, cosine_detail::kHalfPiWords);
  mpfr_clears(v, w, static_cast<mpfr_ptr>(nullptr));
}

}  // namespace
}  // namespace kestav::geo
