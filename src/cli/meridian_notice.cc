/*
 * Warns when a gob's objects straddle the 180th meridian. WarnIfGobAcrossMeridian reads the
 * objects of a gob file, or of a named gob found in a library, and hands them to
 * WarnIfAcrossMeridian. That function compares the reference point and east reach a plain mean
 * gives with those the shorter-arc mean gives. PositionText and Reach format the two results for a
 * single warning line.
 */
#include "cli/meridian_notice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cli/library_lookup.h"
#include "geo/degrees_text.h"
#include "geo/gob_objects.h"
#include "geo/gob_to_layout.h"
#include "geo/meridian.h"
#include "platform/byte_stream.h"
#include "platform/display_text.h"

namespace kestav::cli {

namespace {

// As a layout's first line gives it: "S16 46.9626 E179 59.8000".
std::string PositionText(const geo::ReferencePoint& point) {
  char text[96];
  const double lat = point.latitude, lon = point.longitude;
  std::snprintf(text, sizeof text, "%c%d %0.4f %c%d %0.4f", geo::HemisphereNS(lat),
                geo::WholeDegrees(lat), geo::DecimalMinutes(lat), geo::HemisphereEW(lon),
                geo::WholeDegrees(lon), geo::DecimalMinutes(lon));
  return text;
}

// The largest east offset, as a layout prints it, "%0.1f".
std::string Reach(const std::vector<geo::LayoutObject>& objects) {
  double reach = 0;
  // The reach starts at 0, so an empty list gives "0.0".
  for (const geo::LayoutObject& o : objects) reach = std::max(reach, std::fabs(o.east));
  char text[64];
  std::snprintf(text, sizeof text, "%0.1f", reach);
  return text;
}

}  // namespace

void WarnIfAcrossMeridian(const Session& session, const std::string& file, const std::string& gob,
                          const std::vector<geo::LayoutObject>& objects) {
  if (objects.empty() || !geo::ShortestArcOf(objects).CrossesMeridian()) return;
  // As a gob stores them, whatever a layout wrote.
  std::vector<geo::LayoutObject> plain = objects;
  for (geo::LayoutObject& o : plain) o.longitude = geo::WrapLongitude(o.longitude);
  // Both copies start from the wrapped longitudes, so the two reference points and reaches differ
  // only in how the mean is taken.
  std::vector<geo::LayoutObject> shorter = plain;
  const geo::ReferencePoint mean = MeanPosition(plain);
  SetOffsets(mean, &plain);
  const geo::ReferencePoint on_arc = geo::ShorterArcMean(shorter);
  geo::SetShorterArcOffsets(on_arc, &shorter);
  session.WarnAt(file, 0,
                 (gob.empty() ? "" : "gob " + QuotedName(gob) + ": ") +
                     "the objects lie on both sides of the 180th meridian: the reference "
                     "point, the plain mean of their positions, is " +
                     PositionText(mean) + " and the east offsets reach " + Reach(plain) +
                     " metres; with --shorter-arc it is " + PositionText(on_arc) +
                     " and they reach " + Reach(shorter) + " metres");
}

Status WarnIfGobAcrossMeridian(const Session& session, const std::string& file,
                               const std::string& name) {
  std::vector<geo::LayoutObject> objects;
  Status s;
  // An empty name means `file` is itself a gob file. Otherwise the gob is looked up by name, and
  // the library is opened again to read its objects.
  if (name.empty()) {
    s = ReadGobObjects(file, &objects);
  } else {
    gsl::GslDirEntry entry;
    io::FileReader reader;
    s = FindGob(file, name, &entry);
    if (s.ok()) s = reader.Open(file);
    if (s.ok()) s = geo::ReadEntryObjects(reader, entry, &objects);
    // The conversion keeps the first 500.
    if (objects.size() > geo::kMaxLayoutObjects) objects.resize(geo::kMaxLayoutObjects);
  }
  // The warning comes only after every read succeeded, and a failure status is returned for the
  // caller to stop on.
  if (s.ok()) WarnIfAcrossMeridian(session, file, name, objects);
  return s;
}

}  // namespace kestav::cli
