/*
 * Builds the gob name of a position: the latitude, multiplied out in extended precision, gives a
 * 16384-metre band in bits 13 to 23, and the longitude, as a binary angle, gives its top eleven
 * bits in bits 1 to 11; the two are OR'd and printed as six hexadecimal digits.
 */
#include "geo/gob_name.h"

#include <cstdint>
#include <cstdio>

#include "geo/coordinates.h"

namespace kestav::geo {

std::string GobNameForPosition(double latitude, double longitude) {
  using Ext = long double;
  // Half the metres of the latitude encoding.
  double a = AsDouble(Ext{latitude} * 1800.0L * Ext{kMetersPerArcSecond});
  uint32_t latitude_part = TruncLow32(a) & 0xFFE000u;

  double x = longitude;
  // The negated test sends a NaN through the 360 addition as well as every negative longitude.
  if (!(x >= 0)) x = AsDouble(360.0L + Ext{x});
  double b = AsDouble(4294967296.0L * Ext{x} * Ext{kOneThreeHundredSixtieth});
  // Example: longitude 90 gives b = 2^30, t >> 21 = 512, and 512 * 2 = 0x400 in bits 1 to 11.
  auto t = static_cast<int32_t>(TruncLow32(b));
  uint32_t longitude_part = static_cast<uint32_t>((t >> 21) * 2) & 0xFFFu;

  char name[16];
  std::snprintf(name, sizeof name, "%6.6x.gob", latitude_part | longitude_part);
  return name;
}

}  // namespace kestav::geo
