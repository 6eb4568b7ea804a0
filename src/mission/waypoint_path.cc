/*
 * Writes the player's two waypoint lines from the latitudes it is given and one longitude; callers
 * derive the latitudes with OffsetLatitude.
 */
#include "mission/waypoint_path.h"

#include "geo/degrees_text.h"

namespace kestav::mission {

using geo::DecimalMinutes;
using geo::HemisphereEW;
using geo::HemisphereNS;
using geo::WholeDegrees;

double OffsetLatitude(double latitude, double offset) {
  // The sum is taken in long double and rounded to double once, on return.
  return static_cast<long double>(latitude) + static_cast<long double>(offset);
}

void WriteWaypointLines(io::TextWriter& out, double north_latitude, double south_latitude,
                        double longitude) {
  const double n = north_latitude, s = south_latitude, lon = longitude;
  // The two lines differ only in their leading field and their latitude; every other field is the
  // same constant text.
  out.Printf("waypoint.0=1,0,%c%d* %f',%c%d* %f',+864,,,,263,,0,0,1\n", HemisphereNS(n),
             WholeDegrees(n), DecimalMinutes(n), HemisphereEW(lon), WholeDegrees(lon),
             DecimalMinutes(lon));
  out.Printf("waypoint.1=4096,0,%c%d* %f',%c%d* %f',+864,,,,263,,0,0,1\n", HemisphereNS(s),
             WholeDegrees(s), DecimalMinutes(s), HemisphereEW(lon), WholeDegrees(lon),
             DecimalMinutes(lon));
}

}  // namespace kestav::mission
