// Objects on both sides of the 180th meridian: Kestav's own geometry, kept
// apart from the conversions, whose plain mean of the longitudes callers
// rely on (a gob whose objects lie at 179.99 and -179.99 degrees gets a
// reference point near 0 degrees and offsets of some 20,000 km).
//
// Here a gob's reference point may be taken on the shorter arc that holds
// its objects instead, and longitudes past the meridian wrapped back into
// -180 to 180. For objects that do not cross the meridian every result is
// the conversion's own, to the last bit.
#pragma once

#include <string>
#include <vector>

#include "geo/layout_object.h"
#include "platform/status.h"

namespace kestav::geo {

// The shortest arc of longitude that holds a set of longitudes: from `west`
// (in -180 to 180) eastward over `span` degrees (0 to 360).
struct LongitudeArc {
  double west = 0;
  double span = 0;

  // Whether the arc runs over the 180th meridian, so that the longitudes lie
  // on both sides of it.
  bool CrossesMeridian() const { return west + span > 180; }
  // The middle of the arc, in -180 to 180.
  double Middle() const;
};

// The arc of any longitudes, also of longitudes past 180 or -180 (as a
// layout may place them). An empty set gives the arc {0, 0}.
LongitudeArc ShortestArc(const std::vector<double>& longitudes);
LongitudeArc ShortestArcOf(const std::vector<LayoutObject>& objects);

// A longitude past 180 or -180 brought back by whole turns; one in -180 to
// 180 is returned unchanged.
double WrapLongitude(double longitude);

// The reference point on the shorter arc: the latitudes' mean as the
// conversion takes it, and the mean of the longitudes taken along the arc,
// wrapped. Objects that do not cross the meridian get the plain mean.
ReferencePoint ShorterArcMean(const std::vector<LayoutObject>& objects);

// Sets east and north as the conversion does, but a longitude more than 180
// degrees from the reference point's is taken a turn nearer to it.
void SetShorterArcOffsets(const ReferencePoint& reference, std::vector<LayoutObject>* objects);

}  // namespace kestav::geo

namespace kestav {

// Gob2Lay with the reference point on the shorter arc (ShorterArcMean) and
// the offsets taken from it: the same file as Gob2Lay for a gob whose
// objects do not cross the meridian.
Status Gob2LayOnShorterArc(const std::string& gob_file, const std::string& layout_file);

}  // namespace kestav
