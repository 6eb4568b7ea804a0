// Fixed-point forms of positions and directions in the simulator's scenery
// data, and the scale factors between metres and degrees.
//
// Every step is one extended-precision (long double) operation in the order
// written; a result is rounded to double only where it is stored in a double.
// Stored bytes and printed digits depend on this, so keep the order of the
// operations when touching these functions.
#pragma once

#include <cstdint>

namespace kestav::geo {

// pi to ten digits, the double nearest 3.1415926535 (below pi, so the
// cosine at the poles is small but not zero).
inline constexpr double kTenDigitPi = 3.1415926535;
inline constexpr double kOneEightieth = 1.0 / 180.0;
inline constexpr double kEquatorLength = 40075000.0;
inline constexpr double kMetersPerDegreeLat = 40007000.0 / 360.0;
inline constexpr double kDegreesPerMeterLat = 360.0 / 40007000.0;
inline constexpr double kMetersPerArcSecond = 30.869598;
inline constexpr double kLatitudeDecodeFactor = 1.0 / 111130.5528;
// 360 / 2^32 degrees, exact.
inline constexpr double kAngleUnit = 360.0 / 4294967296.0;
// 2^24 / 360; always followed by a product with 256.
inline constexpr double kAngleScale = 16777216.0 / 360.0;
inline constexpr double kOneThreeHundredSixtieth = 1.0 / 360.0;
inline constexpr double kOneSixtieth = 1.0 / 60.0;

// x truncated toward zero to a 64-bit integer, of which the low 32 bits are
// kept. NaN, infinities and magnitudes of 2^63 and more give 0 (the low bits
// of the x86 "integer indefinite" result), on every platform.
uint32_t TruncLow32(long double x);

// x rounded to double, as every "as double" step rounds. A value too large
// for a double gives the infinity of its sign, as the rounding would, but
// without raising the overflow exception, which a host program may have
// unmasked. x is never NaN here: the readers let no NaN in.
double AsDouble(long double x);

// Degrees beyond which a position has no encoding: TruncLow32 defines no
// whole part there. Layout readers refuse such positions.
inline constexpr long double kPositionLimit = 9223372036854775808.0L;  // 2^63

// A latitude as whole metres north of the equator plus 1/65536 metre units.
struct Meters48 {
  int32_t whole = 0;
  uint16_t fraction = 0;
};

// An angle in units of 360/2^32 degrees plus 1/65536 of a unit.
struct Angle48 {
  uint32_t whole = 0;
  uint16_t fraction = 0;
};

Meters48 LatitudeToMeters48(double latitude);
// The fraction is added away from zero: it carries the sign of the whole part.
double Meters48ToLatitude(int32_t whole, uint16_t fraction);

// The nearest unit (halves up), with the fraction of the value half a unit up.
Angle48 DegreesToAngle48(double degrees);
uint32_t DegreesToAngle32(double degrees);
// The whole part read as signed; the fraction is added away from zero.
double Angle48ToDegrees(int32_t whole, uint16_t fraction);
double Angle32ToDegrees(int32_t whole);

inline double MetersPerDegreeLat() { return kMetersPerDegreeLat; }
inline double DegreesPerMeterLat() { return kDegreesPerMeterLat; }
// The latitude in radians as the longitude scales take it, with the ten-digit
// pi: (latitude * pi) / 180, as double.
double ScaleRadians(double latitude);
// Scales of a degree of longitude at a latitude; callers keep them as doubles.
// Their cosine is the extended value nearest the true cosine of
// ScaleRadians(latitude).
long double MetersPerDegreeLon(double latitude);
long double DegreesPerMeterLon(double latitude);

}  // namespace kestav::geo
