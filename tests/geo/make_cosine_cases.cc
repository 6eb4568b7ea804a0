// Writes the table of cosine cases (cosine_cases.inc) that every build checks
// ExtendedCos against: arguments and their correctly rounded cosines, from
// MPFR alone. The Linux suite checks each row against MPFR again.
//
//   make_cosine_cases > tests/geo/cosine_cases.inc
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "cosine_arguments.h"

namespace {

using kestav::geo::ScaleRadians;
using namespace kestav::geo::testing;

void Row(double x, const char* why) {
  const long double c = MpfrCos(x);
  uint64_t bits, significand;
  uint16_t top;
  std::memcpy(&bits, &x, 8);
  std::memcpy(&significand, &c, 8);
  std::memcpy(&top, reinterpret_cast<const char*>(&c) + 8, 2);
  std::printf("{0x%016llxULL, 0x%04x, 0x%016llxULL},  // %s\n", static_cast<unsigned long long>(bits),
              top, static_cast<unsigned long long>(significand), why);
}

// The doubles next to latitude lat, their radians.
void NearLatitude(double lat, int steps, const char* why) {
  double below = lat, above = lat;
  Row(ScaleRadians(lat), why);
  for (int i = 0; i < steps; ++i) {
    below = std::nextafter(below, -INFINITY);
    above = std::nextafter(above, INFINITY);
    Row(ScaleRadians(below), why);
    Row(ScaleRadians(above), why);
  }
}

}  // namespace

int main() {
  std::printf("// Made by tests/geo/make_cosine_cases.cc from MPFR: argument bits, the\n"
              "// correctly rounded cosine's sign and exponent, and its significand.\n");
  const double specials[] = {0.0, -0.0, 5e-324, 1e-300, 2.2250738585072014e-308, 1e-10,
                             0.7853981633974483, 0.7853981633974484, 1.0, 1.5707963267948966,
                             3.141592653589793, 1e10, 1e22, 0x1p1023, 1.7976931348623157e308,
                             // the double closest to a multiple of pi/2
                             0x1.6ac5b262ca1ffp+849};
  for (double x : specials) Row(x, "special");
  // cos(m 2^-32) = 1 - m^2 2^-65 + ..., just above a midpoint for odd m.
  for (int m = 1; m < 200; m += 2) Row(std::ldexp(m, -32), "just above a midpoint");
  std::mt19937_64 random(20261213);
  std::vector<std::pair<double, double>> near;
  for (int i = 0; i < 3000000; ++i) {
    const double x = ScaleRadians(FormatLatitude(random));
    near.emplace_back(MidpointDistance(x), x);
  }
  std::partial_sort(near.begin(), near.begin() + 300, near.end());
  for (int i = 0; i < 300; ++i) {
    char why[64];
    std::snprintf(why, sizeof why, "%.1e of a unit from a midpoint", near[i].first);
    Row(near[i].second, why);
  }
  NearLatitude(90.0, 64, "near 90 degrees");
  NearLatitude(-90.0, 64, "near -90 degrees");
  for (double lat : {270.0, -270.0, 450.0, -450.0}) NearLatitude(lat, 8, "near 270 or 450 degrees");
  for (int i = 0; i < 1000; ++i) Row(ScaleRadians(FormatLatitude(random)), "formats' range");
  return 0;
}
