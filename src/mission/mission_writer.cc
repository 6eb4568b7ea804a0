/*
 * Writes a mission from a layout. Lay2Mis reads the reference point and the objects, and
 * WriteMission emits the constant head and player sections. It then writes the two waypoints 0.1
 * degrees north and south of the reference, one unit per object, the player's aircraft type and
 * one unit type per object. Each unit and its unit type share the index k, counted from 1, and
 * their type_id values match.
 */
#include "mission/mission_writer.h"

#include <vector>

#include "geo/degrees_text.h"
#include "geo/layout_file.h"
#include "mission/waypoint_path.h"
#include "platform/text_file.h"

namespace kestav {

namespace {

using geo::LayoutObject;

// The player unit 9156 of type 3888; object k is unit 9049 + k of type 4499 + k
// (so object 107 shares the player's id; ids have never been adjusted).
constexpr int kFirstObjectUnitId = 9050;
constexpr int kFirstObjectTypeId = 4500;
constexpr double kWaypointOffset = 0.1;

void WriteHead(io::TextWriter& out, const std::string& title) {
  out.Write("[mission]\n" "version=2.0\n");
  out.Printf("title=%s\n", title.c_str());
  out.Write(
      "summary=\n" "objective=\n" "intelligence=\n" "mission_type=8\n" "allegiance=3\n"
      "total_goals=1\n" "player_aircraft=3888\n" "player_aircraft_name=A6M2 Zero\n"
      "date=1/6/1943\n" "time=12:00\n" "\n"
      "[unit.0]\n" "id=9156\n" "type_id=3888\n" "name=Agate\n" "is_player_aircraft=1\n"
      "allegiance=3\n" "skill=1\n" "\n"
      "[formation.0]\n" "id=6000\n" "type=air\n" "waypoint_path_id=5000\n" "directive=8\n"
      "players_formation=1\n" "points=2\n" "unit_id_position.0=9156,0,0.0,0.0,0.0\n" "\n"
      "[waypoint_path.0]\n" "id=5000\n");
}

void WriteObjectUnit(io::TextWriter& out, int k, const LayoutObject& object) {
  const double lat = object.latitude, lon = object.longitude;
  out.Printf("[unit.%d]\n", k);
  // For k = 1 the id is 9050 and the type id 4500; each later object adds one to both.
  out.Printf("id=%d\n", kFirstObjectUnitId - 1 + k);
  out.Printf("type_id=%d\n", kFirstObjectTypeId - 1 + k);
  out.Printf("position_lat=%c%d %f\n", geo::HemisphereNS(lat), geo::WholeDegrees(lat),
             geo::DecimalMinutes(lat));
  out.Printf("position_lon=%c%d %f\n", geo::HemisphereEW(lon), geo::WholeDegrees(lon),
             geo::DecimalMinutes(lon));
  out.Write("position_alt=+0\n");
  // The third of the three values is the object's heading; the first two are always 0.
  out.Printf("position_pbh=0.0,0.0,%f\n\n", object.heading);
}

void WriteObjectUnitType(io::TextWriter& out, int k, const LayoutObject& object) {
  out.Printf("[unit_type.%d]\n", k);
  out.Printf("type_id=%d\n", kFirstObjectTypeId - 1 + k);
  out.Write("unit_family=4\n");
  out.Printf("name=%s\n\n", object.name.c_str());
}

}  // namespace

Status Lay2Mis(const std::string& layout_file, const std::string& mission_file,
               const std::string& title) {
  geo::ReferencePoint reference;
  std::vector<LayoutObject> objects;
  Status s = geo::ReadLayoutFile(layout_file, &reference, &objects);
  if (!s.ok()) return s;

  io::TextWriter out;
  s = out.Create(mission_file);
  if (!s.ok()) return s;
  WriteMission(out, reference, objects, title);
  return out.Close();
}

Status WriteMission(io::TextWriter& out, const geo::ReferencePoint& reference,
                    const std::vector<LayoutObject>& objects, const std::string& title) {
  WriteHead(out, title);
  // Waypoint 0 lies kWaypointOffset north of the reference latitude and waypoint 1 as far south,
  // both on the reference longitude.
  mission::WriteWaypointLines(
      out, mission::OffsetLatitude(reference.latitude, kWaypointOffset),
      mission::OffsetLatitude(reference.latitude, -kWaypointOffset), reference.longitude);
  out.Write("\n");
  // Objects are numbered from 1 because unit.0 is the player's, written in the head.
  for (size_t i = 0; i < objects.size(); ++i) WriteObjectUnit(out, static_cast<int>(i) + 1, objects[i]);
  // No blank line after the aircraft type.
  out.Write("[unit_type.0]\n" "type_id=3888\n" "unit_family=1\n" "name=A6M2_ZERO\n");
  for (size_t i = 0; i < objects.size(); ++i) {
    WriteObjectUnitType(out, static_cast<int>(i) + 1, objects[i]);
  }
  // Returns the writer's status without closing the file; Lay2Mis closes it once this returns.
  return out.status();
}

}  // namespace kestav
