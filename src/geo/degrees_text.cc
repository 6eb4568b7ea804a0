/*
 * Splits a degree value into a hemisphere letter, whole degrees and leftover minutes, using the
 * same truncation and double rounding as the coordinate code, and formats positions and headings
 * with snprintf.
 */
#include "geo/degrees_text.h"

#include <cstdint>
#include <cstdio>

#include "geo/coordinates.h"

namespace kestav::geo {

char HemisphereNS(double degrees) { return degrees >= 0 ? 'N' : 'S'; }

char HemisphereEW(double degrees) { return degrees >= 0 ? 'E' : 'W'; }

int WholeDegrees(double degrees) {
  // TruncLow32 truncates toward zero, so -35.5 gives -35 here and 35 after the negation.
  uint32_t bits = TruncLow32(degrees);
  auto t = static_cast<int32_t>(bits);
  // Negated on the 32 bits, so -2^31 stays -2^31 instead of overflowing.
  return t < 0 ? static_cast<int32_t>(0u - bits) : t;
}

double DecimalMinutes(double degrees) {
  using Ext = long double;
  // Works on the absolute value: 35.5 and -35.5 both leave 0.5 degrees, which gives 30 minutes.
  double y = degrees >= 0 ? degrees : -degrees;
  auto t = static_cast<int32_t>(TruncLow32(y));
  double f = AsDouble(Ext{y} - static_cast<Ext>(t));
  return AsDouble(60.0L * Ext{f});
}

namespace {

std::string Coordinate(char hemisphere, double degrees) {
  char text[64];
  // The degrees are printed unpadded, so only the minutes field has a fixed width of seven
  // characters.
  std::snprintf(text, sizeof text, "%c%d %7.4f", hemisphere, WholeDegrees(degrees),
                DecimalMinutes(degrees));
  return text;
}

}  // namespace

std::string LatitudeText(double degrees) { return Coordinate(HemisphereNS(degrees), degrees); }

std::string LongitudeText(double degrees) { return Coordinate(HemisphereEW(degrees), degrees); }

std::string HeadingText(double degrees) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.1f", degrees);
  return text;
}

}  // namespace kestav::geo
