#include "geo/coordinates.h"

#include "geo/extended_cosine.h"

#include <cmath>
#include <limits>

namespace kestav::geo {

namespace {

using Ext = long double;

constexpr Ext kTwoTo63 = 9223372036854775808.0L;
constexpr Ext kTwoToMinus16 = 1.0L / 65536.0L;
// The smallest magnitude that rounds to infinity as a double: the largest
// double plus half its last unit (a tie, and the largest double is odd).
constexpr Ext kRoundsToInfinity = 0x1.fffffffffffff8p1023L;

// "x is negative": x >= 0 does not hold (so -0.0 is not negative).
bool IsNegative(Ext x) { return !(x >= 0); }

// A split value back to a double: the whole part and the fraction each
// scaled, the fraction added away from zero (with the sign of the whole).
double SplitToDouble(int32_t whole, uint16_t fraction, double unit) {
  double c = AsDouble(static_cast<Ext>(whole) * Ext{unit});
  double d = AsDouble(static_cast<Ext>(fraction) * Ext{unit});
  d = AsDouble(Ext{d} * kTwoToMinus16);
  if (IsNegative(c)) d = -d;
  return AsDouble(Ext{c} + Ext{d});
}

}  // namespace

double AsDouble(long double x) {
  if (x >= kRoundsToInfinity) return std::numeric_limits<double>::infinity();
  if (x <= -kRoundsToInfinity) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(x);
}

uint32_t TruncLow32(long double x) {
  // isnan compares quietly: a NaN must not raise the invalid exception.
  if (std::isnan(x) || !(x > -kTwoTo63 && x < kTwoTo63)) return 0;  // NaN, infinite or out of range
  auto whole = static_cast<int64_t>(x);            // toward zero
  return static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

Meters48 LatitudeToMeters48(double latitude) {
  double a = AsDouble(Ext{latitude} * 3600.0L * Ext{kMetersPerArcSecond});
  Meters48 out;
  out.whole = static_cast<int32_t>(TruncLow32(a));
  double f = AsDouble(Ext{a} - static_cast<Ext>(out.whole));
  double g = AsDouble(Ext{f} * 65536.0L);
  out.fraction = static_cast<uint16_t>(TruncLow32(g));
  return out;
}

double Meters48ToLatitude(int32_t whole, uint16_t fraction) {
  return SplitToDouble(whole, fraction, kLatitudeDecodeFactor);
}

Angle48 DegreesToAngle48(double degrees) {
  double x = degrees;
  if (IsNegative(x)) x = AsDouble(360.0L + Ext{x});
  double a = AsDouble(Ext{x} * Ext{kAngleScale} * 256.0L + 0.5L);
  Angle48 out;
  out.whole = TruncLow32(a);
  auto t = static_cast<int32_t>(out.whole);
  double f = AsDouble(Ext{a} - static_cast<Ext>(t));
  double g = AsDouble(Ext{f} * 65536.0L);
  out.fraction = static_cast<uint16_t>(TruncLow32(g));
  return out;
}

uint32_t DegreesToAngle32(double degrees) { return DegreesToAngle48(degrees).whole; }

double Angle48ToDegrees(int32_t whole, uint16_t fraction) {
  return SplitToDouble(whole, fraction, kAngleUnit);
}

double Angle32ToDegrees(int32_t whole) { return AsDouble(static_cast<Ext>(whole) * Ext{kAngleUnit}); }

double ScaleRadians(double latitude) {
  return AsDouble(Ext{latitude} * Ext{kTenDigitPi} * Ext{kOneEightieth});
}

long double DegreesPerMeterLon(double latitude) {
  // The extended value nearest the true cosine (extended_cosine.h), the same
  // on every platform.
  Ext c = ExtendedCos(ScaleRadians(latitude));
  Ext m = c * Ext{kEquatorLength};
  return 360.0L / m;
}

long double MetersPerDegreeLon(double latitude) {
  // 1 / (360 / m), as the scale has always been formed; not m / 360.
  return 1.0L / DegreesPerMeterLon(latitude);
}

}  // namespace kestav::geo
