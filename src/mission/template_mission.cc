/*
 * Writes a template mission. Only the layout's reference point is read. The head leaves the title,
 * the aircraft name and the pilot name as percent-sign placeholders. The two waypoints lie 0.1
 * degrees north and 0.01 south of the reference, and a [strings] table at the end gives each
 * placeholder its text.
 */
#include "mission/template_mission.h"

#include "geo/layout_file.h"
#include "mission/waypoint_path.h"
#include "platform/text_file.h"

namespace kestav {

namespace {

constexpr double kNorthOffset = 0.1;
constexpr double kSouthOffset = 0.01;  // waypoint 1 lies closer than in a full mission

void WriteHead(io::TextWriter& out, const std::string& scenery_layer) {
  out.Write("[mission]\n" "version=2.0\n");
  // A doubled percent sign prints one, so the line reads title=%title_string%, which the
  // "title_string" entry of [strings] answers.
  out.Printf("title=%%title_string%%\n");
  out.Write("summary=\n" "objective=\n" "intelligence=\n" "mission_type=1\n" "allegiance=3\n"
            "total_goals=1\n" "player_aircraft=3888\n");
  out.Printf("player_aircraft_name=%%player_aircraft_name_string%%\n");
  if (!scenery_layer.empty()) out.Printf("scenery_layer=%s\n", scenery_layer.c_str());
  out.Write("date=1/6/1943\n" "time=12:00\n" "\n"
            "[unit.0]\n" "id=9156\n" "type_id=3888\n");
  out.Printf("name=%%name_string.0%%\n");
  out.Write("is_player_aircraft=1\n" "allegiance=3\n" "skill=1\n" "\n"
            "[formation.0]\n" "id=6000\n" "type=air\n" "waypoint_path_id=5000\n" "directive=8\n"
            "players_formation=1\n" "points=2\n" "unit_id_position.0=9156,0,0.0,0.0,0.0\n" "\n"
            "[waypoint_path.0]\n" "id=5000\n");
}

}  // namespace

Status WriteTemplateMission(const std::string& layout_file, const std::string& mission_file,
                            const std::string& title_string, const std::string& scenery_layer) {
  geo::ReferencePoint reference;
  // A null object list asks for the reference point alone.
  Status s = geo::ReadLayoutFile(layout_file, &reference, nullptr);
  if (!s.ok()) return s;

  io::TextWriter out;
  s = out.Create(mission_file);
  if (!s.ok()) return s;
  WriteHead(out, scenery_layer);
  mission::WriteWaypointLines(out, mission::OffsetLatitude(reference.latitude, kNorthOffset),
                              mission::OffsetLatitude(reference.latitude, -kSouthOffset),
                              reference.longitude);
  out.Write("\n"
            "[unit_type.0]\n" "type_id=3888\n" "unit_family=1\n" "name=f6f3_hellcat\n" "\n"
            "[strings]\n");
  // The title goes into the table as it stands, unquoted and unescaped.
  out.Printf("\"title_string\"=%s\n", title_string.c_str());
  out.Write("\"player_aircraft_name_string\"=F6F-3 Hellcat\n" "\"name_string.0\"=Agate\n");
  return out.Close();
}

}  // namespace kestav
