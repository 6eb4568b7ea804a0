#include "geo/meridian.h"

#include <algorithm>
#include <cmath>

#include "geo/coordinates.h"
#include "geo/gob_to_layout.h"

namespace kestav::geo {

namespace {

using Ext = long double;

// In [0, 360).
double Turned(double longitude) {
  const double turned = std::fmod(longitude, 360.0);
  return turned < 0 ? turned + 360.0 : turned;
}

}  // namespace

double LongitudeArc::Middle() const { return WrapLongitude(west + span / 2); }

LongitudeArc ShortestArc(const std::vector<double>& longitudes) {
  if (longitudes.empty()) return {};
  std::vector<double> turned;
  turned.reserve(longitudes.size());
  for (double longitude : longitudes) turned.push_back(Turned(longitude));
  std::sort(turned.begin(), turned.end());
  // The arc leaves out the widest gap between neighbours, the gap over 0
  // degrees (from the last back round to the first) included; that one wins
  // a tie, so that an arc crosses the meridian only when it must.
  size_t start = 0;
  double widest = turned.front() + 360.0 - turned.back();
  for (size_t i = 1; i < turned.size(); ++i) {
    if (turned[i] - turned[i - 1] > widest) {
      widest = turned[i] - turned[i - 1];
      start = i;
    }
  }
  LongitudeArc arc;
  arc.west = turned[start] >= 180.0 ? turned[start] - 360.0 : turned[start];
  arc.span = 360.0 - widest;
  return arc;
}

LongitudeArc ShortestArcOf(const std::vector<LayoutObject>& objects) {
  std::vector<double> longitudes;
  longitudes.reserve(objects.size());
  for (const LayoutObject& object : objects) longitudes.push_back(object.longitude);
  return ShortestArc(longitudes);
}

double WrapLongitude(double longitude) {
  if (longitude >= -180.0 && longitude <= 180.0) return longitude;
  const double wrapped = std::remainder(longitude, 360.0);
  return wrapped == -180.0 && longitude > 0 ? 180.0 : wrapped;
}

ReferencePoint ShorterArcMean(const std::vector<LayoutObject>& objects) {
  const LongitudeArc arc = ShortestArcOf(objects);
  if (!arc.CrossesMeridian()) return MeanPosition(objects);
  // The sums run as the conversion's do, over longitudes east of the arc's
  // start: those past the meridian are taken a turn further east.
  double lat_sum = 0, lon_sum = 0;
  for (const LayoutObject& object : objects) {
    const double longitude = object.longitude < arc.west ? Ext{object.longitude} + 360.0L
                                                         : Ext{object.longitude};
    lat_sum = Ext{object.latitude} + Ext{lat_sum};
    lon_sum = Ext{longitude} + Ext{lon_sum};
  }
  const Ext count = static_cast<double>(objects.size());
  ReferencePoint mean;
  mean.latitude = Ext{lat_sum} / count;
  const double longitude = Ext{lon_sum} / count;
  mean.longitude = WrapLongitude(longitude);
  return mean;
}

void SetShorterArcOffsets(const ReferencePoint& reference, std::vector<LayoutObject>* objects) {
  const double m_lat = MetersPerDegreeLat();
  const double m_lon = MetersPerDegreeLon(reference.latitude);
  for (LayoutObject& object : *objects) {
    double d_lon = Ext{object.longitude} - Ext{reference.longitude};
    if (std::fabs(d_lon) > 180.0) d_lon = std::remainder(d_lon, 360.0);
    object.east = Ext{d_lon} * Ext{m_lon};
    const double d_lat = Ext{object.latitude} - Ext{reference.latitude};
    object.north = Ext{d_lat} * Ext{m_lat};
  }
}

}  // namespace kestav::geo

namespace kestav {

Status Gob2LayOnShorterArc(const std::string& gob_file, const std::string& layout_file) {
  std::vector<geo::LayoutObject> objects;
  Status s = ReadGobObjects(gob_file, &objects);
  if (!s.ok()) return s;
  if (objects.empty()) return Status(Fault::kNoObjects, gob_file);
  const geo::ReferencePoint reference = geo::ShorterArcMean(objects);
  if (geo::ShortestArcOf(objects).CrossesMeridian()) {
    geo::SetShorterArcOffsets(reference, &objects);
  } else {
    SetOffsets(reference, &objects);
  }
  return WriteLayoutFile(layout_file, reference, objects);
}

}  // namespace kestav
