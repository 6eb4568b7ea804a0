#include "geo/gob_area.h"

#include <cstdint>

#include "geo/coordinates.h"

namespace kestav::geo {

namespace {

// Units of the latitude part: half the metres of the latitude encoding.
constexpr double kLatitudeUnitsPerDegree = 1800.0 * kMetersPerArcSecond;
constexpr uint32_t kLatitudeBand = 0x2000;  // 8192 units, 16384 metres
constexpr double kLongitudeBand = 360.0 / 2048.0;

bool ParseName(std::string_view name, uint32_t* n) {
  if (name.size() != 10 || name.substr(6) != ".gob") return false;
  *n = 0;
  for (char c : name.substr(0, 6)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    *n = *n << 4 | static_cast<uint32_t>(digit);
  }
  return (*n & 0x1001u) == 0;
}

}  // namespace

bool GobAreaOfName(std::string_view name, GobArea* area) {
  uint32_t n = 0;
  if (!ParseName(name, &n)) return false;
  // The latitude part keeps bits 13 to 23 of the two's complement units: a
  // band's lower edge, negative when bit 23 is set.
  int32_t low = static_cast<int32_t>(n & 0xFFE000u);
  if (low & 0x800000) low -= 0x1000000;
  area->south = low / kLatitudeUnitsPerDegree;
  area->north = (low + static_cast<int32_t>(kLatitudeBand)) / kLatitudeUnitsPerDegree;
  // Bits 1 to 11: the top eleven bits of the longitude as a binary angle.
  const double west = ((n >> 1) & 0x7FFu) * kLongitudeBand;
  area->west = west >= 180.0 ? west - 360.0 : west;
  area->east = area->west + kLongitudeBand;
  return true;
}

}  // namespace kestav::geo
