/*
 * Tests WriteTemplateMission, which turns a layout into a template mission. The template has
 * %name% placeholders in the settings, a [strings] table giving their values, an optional
 * scenery_layer line, and the player's two waypoints but never the layout's objects. TemplateFile
 * assembles the expected text from the parts that vary between cases.
 */
#include "mission/template_mission.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace kestav {
namespace {

// scenery_line goes between player_aircraft_name and date, and is empty when no layer is given;
// title_string fills only the strings table, while the title line keeps its placeholder.
std::string TemplateFile(const std::string& scenery_line, const std::string& waypoints,
                         const std::string& title_string) {
  return "[mission]\r\n"
         "version=2.0\r\n"
         "title=%title_string%\r\n"
         "summary=\r\n"
         "objective=\r\n"
         "intelligence=\r\n"
         "mission_type=1\r\n"
         "allegiance=3\r\n"
         "total_goals=1\r\n"
         "player_aircraft=3888\r\n"
         "player_aircraft_name=%player_aircraft_name_string%\r\n" +
         scenery_line +
         "date=1/6/1943\r\n"
         "time=12:00\r\n"
         "\r\n"
         "[unit.0]\r\n"
         "id=9156\r\n"
         "type_id=3888\r\n"
         "name=%name_string.0%\r\n"
         "is_player_aircraft=1\r\n"
         "allegiance=3\r\n"
         "skill=1\r\n"
         "\r\n"
         "[formation.0]\r\n"
         "id=6000\r\n"
         "type=air\r\n"
         "waypoint_path_id=5000\r\n"
         "directive=8\r\n"
         "players_formation=1\r\n"
         "points=2\r\n"
         "unit_id_position.0=9156,0,0.0,0.0,0.0\r\n"
         "\r\n"
         "[waypoint_path.0]\r\n"
         "id=5000\r\n" +
         waypoints +
         "\r\n"
         "[unit_type.0]\r\n"
         "type_id=3888\r\n"
         "unit_family=1\r\n"
         "name=f6f3_hellcat\r\n"
         "\r\n"
         "[strings]\r\n"
         "\"title_string\"=" +
         title_string +
         "\r\n"
         "\"player_aircraft_name_string\"=F6F-3 Hellcat\r\n"
         "\"name_string.0\"=Agate\r\n";
}

// From N35 30', waypoint 0 is 0.1 degree north (36') and waypoint 1 only 0.01 degree south
// (29.4').
const char kWaypoints[] =
    "waypoint.0=1,0,N35* 36.000000',E139* 15.000000',+864,,,,263,,0,0,1\r\n"
    "waypoint.1=4096,0,N35* 29.400000',E139* 15.000000',+864,,,,263,,0,0,1\r\n";

class TemplateMissionTest : public testing::TempDirTest {
 protected:
  Status Write(const std::string& layout, const std::string& title_string,
               const std::string& scenery_layer) {
    testing::WriteText(Path("in.lay"), layout);
    return WriteTemplateMission(Path("in.lay"), Path("out.mis"), title_string, scenery_layer);
  }
  std::string Mission() { return testing::ReadText(Path("out.mis")); }
};

TEST_F(TemplateMissionTest, WritesThePlayersPathAndTheStringTable) {
  const struct {
    const char* layout;
    const char* title;
    const char* scenery;
    std::string expected;
  } cases[] = {
      {"V1.0,N35 30.0000,E139 15.0000\r\n", "Bridge test", "",
       TemplateFile("", kWaypoints, "Bridge test")},
      // Objects never appear in a template.
      {"V1.0,N35 30.0000,E139 15.0000\r\nhut,100.0,200.0,90.0\r\n", "", "velk",
       TemplateFile("scenery_layer=velk\r\n", kWaypoints, "")},
      // Waypoint 1 lies only 0.01 degrees south: across the equator here.
      {"V1.0,N0 0.3000,E0 0.0000\n", "t", "",
       TemplateFile("",
                    "waypoint.0=1,0,N0* 6.300000',E0* 0.000000',+864,,,,263,,0,0,1\r\n"
                    "waypoint.1=4096,0,S0* 0.300000',E0* 0.000000',+864,,,,263,,0,0,1\r\n",
                    "t")},
  };
  // In the third case N0 0.3' is 0.005 degree: +0.1 gives 0.105 degree, N0 6.3', and -0.01 gives
  // -0.005 degree, S0 0.3'.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layout);
    // An empty title leaves the title_string value empty, and the layer name goes into the scenery
    // line unchanged.
    ASSERT_TRUE(Write(c.layout, c.title, c.scenery).ok());
    EXPECT_EQ(Mission(), c.expected);
  }
}

TEST_F(TemplateMissionTest, WritesNothingForAMissingOrEmptyLayout) {
  EXPECT_EQ(WriteTemplateMission(Path("missing.lay"), Path("out.mis"), "t", "").fault(),
            Fault::kCannotOpen);
  // An empty layout is refused as kEmptyLayout before any output is created.
  EXPECT_EQ(Write("", "t", "").fault(), Fault::kEmptyLayout);
  EXPECT_FALSE(testing::Exists(Path("out.mis")));
  // The layout is valid, so only the missing no folder can make creation fail.
  testing::WriteText(Path("in.lay"), "V1.0,N35 30.0000,E139 15.0000\r\n");
  EXPECT_EQ(WriteTemplateMission(Path("in.lay"), Path("no/out.mis"), "t", "").fault(),
            Fault::kCannotCreate);
}

}  // namespace
}  // namespace kestav
