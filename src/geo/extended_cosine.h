// The cosine that scales a degree of longitude: correctly rounded to
// extended precision, the same bits on every platform.
#pragma once

#include <cstdint>

namespace kestav::geo {

// The cosine of x (radians) as the extended-precision (long double) value
// nearest the true cosine. It is computed in integer arithmetic alone, so it
// is the same on every build and under any floating-point state of the
// caller: no x87 transcendental instruction and no C library cosl, whose
// results differ between platforms in the last bit. A NaN or an infinity
// gives a quiet NaN.
long double ExtendedCos(double x);

namespace cosine_detail {

// The fraction bits of the evaluation that decided ExtendedCos(x): 128 for
// nearly every argument, more where the cosine lies close to the midpoint
// between two extended values (or is very small), 0 for a NaN or infinity.
int DecidingPrecision(double x);

// The constants, for the tests that check them against an independent
// computation. Both are truncated, 32 bits a word, most significant first:
// 2/pi from its first bit after the point, pi/2 from its integer part.
inline constexpr int kTwoOverPiWords = 72;
inline constexpr int kHalfPiWords = 34;
extern const uint32_t kTwoOverPi[kTwoOverPiWords];
extern const uint32_t kHalfPi[kHalfPiWords];

}  // namespace cosine_detail

}  // namespace kestav::geo
