/*
 * Reads a layout and wraps the reference longitude and each object's longitude into range. It then
 * writes the mission through the same WriteMission that Lay2Mis uses, so the waypoints and the
 * unit positions are all written from the wrapped values.
 */
#include "mission/meridian_mission.h"

#include <vector>

#include "geo/layout_file.h"
#include "geo/meridian.h"
#include "mission/mission_writer.h"
#include "platform/text_file.h"

namespace kestav {

Status Lay2MisWithinRange(const std::string& layout_file, const std::string& mission_file,
                          const std::string& title) {
  geo::ReferencePoint reference;
  std::vector<geo::LayoutObject> objects;
  Status s = geo::ReadLayoutFile(layout_file, &reference, &objects);
  if (!s.ok()) return s;
  reference.longitude = geo::WrapLongitude(reference.longitude);
  for (geo::LayoutObject& object : objects) object.longitude = geo::WrapLongitude(object.longitude);

  io::TextWriter out;
  s = out.Create(mission_file);
  if (!s.ok()) return s;
  WriteMission(out, reference, objects, title);
  return out.Close();
}

}  // namespace kestav
