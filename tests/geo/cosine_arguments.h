// Arguments of the longitude scales' cosine as the formats produce them, and
// the cosine's reference value from MPFR, for the tests and the program that
// makes their table of cases (Linux: MPFR is a test dependency there only).
#pragma once

#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <random>

#include "geo/coordinates.h"

namespace kestav::geo::testing {

// The cosine of x rounded to nearest in 64 bits, by MPFR.
inline long double MpfrCos(double x) {
  mpfr_t in, out;
  mpfr_init2(in, 53);
  mpfr_init2(out, 64);
  mpfr_set_d(in, x, MPFR_RNDN);
  mpfr_cos(out, in, MPFR_RNDN);
  const long double value = mpfr_get_ld(out, MPFR_RNDN);
  mpfr_clear(in);
  mpfr_clear(out);
  return value;
}

// How far the cosine of x lies from the nearest midpoint between two
// extended values, in units of the last place (0 to 0.5), to 192 bits.
inline double MidpointDistance(double x) {
  mpfr_t in, c;
  mpfr_init2(in, 53);
  mpfr_init2(c, 192);
  mpfr_set_d(in, x, MPFR_RNDN);
  mpfr_cos(c, in, MPFR_RNDN);
  mpfr_abs(c, c, MPFR_RNDN);
  // |c| = f 2^exp with 1/2 <= f < 1: the last place of 64 bits is 2^(exp-64).
  mpfr_mul_2si(c, c, 64 - mpfr_get_exp(c), MPFR_RNDN);
  mpfr_frac(c, c, MPFR_RNDN);
  const double distance = std::fabs(mpfr_get_d(c, MPFR_RNDN) - 0.5);
  mpfr_clear(in);
  mpfr_clear(c);
  return distance;
}

// A double in [0, 1) from 53 random bits.
inline double Unit(std::mt19937_64& random) {
  return std::ldexp(static_cast<double>(random() >> 11), -53);
}

// A latitude such as the scales meet: a gob's decoded latitude (any whole
// and fraction), an ordinary one, a layout's reference latitude of any size
// below 2^63 degrees, or one next to a pole.
inline double FormatLatitude(std::mt19937_64& random) {
  const uint64_t kind = random() % 10;
  const double sign = random() % 2 ? -1.0 : 1.0;
  if (kind < 4) {
    const auto whole = static_cast<int32_t>(static_cast<uint32_t>(random()));
    return Meters48ToLatitude(whole, static_cast<uint16_t>(random()));
  }
  if (kind < 7) return sign * 90.0 * Unit(random);
  if (kind < 9) return sign * std::ldexp(1.0 + Unit(random), static_cast<int>(random() % 63));
  return sign * (90.0 - 1e-6 * Unit(random));
}

}  // namespace kestav::geo::testing
