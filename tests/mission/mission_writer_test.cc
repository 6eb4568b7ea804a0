/*
 * Tests Lay2Mis, which turns a layout (an origin line, then one line per object) into mission
 * text. Each test writes in.lay into the fixture's temporary directory, converts it, and compares
 * out.mis with text assembled from the fixed head, the two waypoint lines, the player's aircraft
 * type and, for each object, a unit section and a unit_type section. Failures are checked as Fault
 * values, with no output left behind.
 */
#include "mission/mission_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/byte_stream.h"
#include "platform/fault_injection.h"
#include "support/test_support.h"

namespace kestav {
namespace {

// Lines 1 to 33 of every mission: settings, player unit, formation and the
// start of the waypoint path.
const char kHead[] =
    "[mission]\r\n"
    "version=2.0\r\n"
    "title=Harbour\r\n"
    "summary=\r\n"
    "objective=\r\n"
    "intelligence=\r\n"
    "mission_type=8\r\n"
    "allegiance=3\r\n"
    "total_goals=1\r\n"
    "player_aircraft=3888\r\n"
    "player_aircraft_name=A6M2 Zero\r\n"
    "date=1/6/1943\r\n"
    "time=12:00\r\n"
    "\r\n"
    "[unit.0]\r\n"
    "id=9156\r\n"
    "type_id=3888\r\n"
    "name=Agate\r\n"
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
    "id=5000\r\n";

// For an origin at N35 30', waypoint 0 lies 0.1 degree north (36') and waypoint 1 lies 0.1 degree
// south (24').
const char kWaypoints[] =
    "waypoint.0=1,0,N35* 36.000000',E139* 15.000000',+864,,,,263,,0,0,1\r\n"
    "waypoint.1=4096,0,N35* 24.000000',E139* 15.000000',+864,,,,263,,0,0,1\r\n"
    "\r\n";

// There is no trailing blank line: a mission without objects ends here, and the objects' unit
// types follow it directly.
const char kAircraftType[] =
    "[unit_type.0]\r\n"
    "type_id=3888\r\n"
    "unit_family=1\r\n"
    "name=A6M2_ZERO\r\n";

class Lay2MisTest : public testing::TempDirTest {
 protected:
  // Disarms any fault a test left armed, for example when an ASSERT returned before the test's own
  // DisarmFault.
  void TearDown() override {
    os::DisarmFault();
    TempDirTest::TearDown();
  }
  // The default title matches the title line in kHead.
  Status Write(const std::string& layout, const std::string& title = "Harbour") {
    testing::WriteText(Path("in.lay"), layout);
    return Lay2Mis(Path("in.lay"), Path("out.mis"), title);
  }
  std::string Mission() { return testing::ReadText(Path("out.mis")); }
};

TEST_F(Lay2MisTest, PlacesEveryObjectAsAUnit) {
  ASSERT_TRUE(Write("V1.0,N35 30.0000,E139 15.0000\r\nhut,100.0,200.0,90.0\r\n").ok());
  // Object 1 gets id 9050, type_id 4500 and unit_family 4, and keeps its heading of 90.
  EXPECT_EQ(Mission(), std::string(kHead) + kWaypoints +
                           "[unit.1]\r\n"
                           "id=9050\r\n"
                           "type_id=4500\r\n"
                           "position_lat=N35 30.107981\r\n"
                           "position_lon=E139 15.066206\r\n"
                           "position_alt=+0\r\n"
                           "position_pbh=0.0,0.0,90.000000\r\n"
                           "\r\n" +
                           kAircraftType +
                           "[unit_type.1]\r\n"
                           "type_id=4500\r\n"
                           "unit_family=4\r\n"
                           "name=hut\r\n"
                           "\r\n");
}

TEST_F(Lay2MisTest, ALayoutWithoutObjectsEndsWithTheAircraftType) {
  // A bare LF line end is accepted.
  ASSERT_TRUE(Write("V1.0,N35 30.0000,E139 15.0000\n").ok());
  EXPECT_EQ(Mission(), std::string(kHead) + kWaypoints + kAircraftType);
}

TEST_F(Lay2MisTest, EachWaypointTakesTheLetterOfItsOwnLatitude) {
  const struct {
    const char* first_line;
    const char* waypoints;
  } cases[] = {
      // 0.1 degrees further north means fewer minutes in the south.
      {"V1.0,S35 30.0000,W139 15.0000",
       "waypoint.0=1,0,S35* 24.000000',W139* 15.000000',+864,,,,263,,0,0,1\r\n"
       "waypoint.1=4096,0,S35* 36.000000',W139* 15.000000',+864,,,,263,,0,0,1\r\n"},
      {"V1.0,N0 3.0000,E0 0.0000",
       "waypoint.0=1,0,N0* 9.000000',E0* 0.000000',+864,,,,263,,0,0,1\r\n"
       "waypoint.1=4096,0,S0* 3.000000',E0* 0.000000',+864,,,,263,,0,0,1\r\n"},
      {"V1.0,S0 3.0000,W1 0.0000",
       "waypoint.0=1,0,N0* 3.000000',W1* 0.000000',+864,,,,263,,0,0,1\r\n"
       "waypoint.1=4096,0,S0* 9.000000',W1* 0.000000',+864,,,,263,,0,0,1\r\n"},
  };
  // From S35 30', +0.1 degree gives S35 24' and -0.1 gives S35 36'; from N0 3' (0.05 degree) they
  // give N0 9' and S0 3', and from S0 3' they give N0 3' and S0 9'.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_line);
    ASSERT_TRUE(Write(std::string(c.first_line) + "\r\n").ok());
    EXPECT_NE(Mission().find(c.waypoints), std::string::npos) << Mission();
  }
}

TEST_F(Lay2MisTest, WritesValuesAsTheLayoutHasThem) {
  std::string layout = "V1.0,N35 59.99999999,E139 15.0000\r\n";
  // Ids follow 9049 + i and type ids follow 4499 + i, so object 107 gets id 9156 and object 500
  // gets type_id 4999.
  for (int i = 1; i <= 600; ++i) layout += "o" + std::to_string(i) + ",0.0,0.0,-45.5\r\n";
  ASSERT_TRUE(Write(layout, "").ok());
  std::string mission = Mission();
  EXPECT_NE(mission.find("\r\ntitle=\r\nsummary=\r\n"), std::string::npos);
  // Minutes are not carried into degrees; headings are not normalised.
  EXPECT_NE(mission.find("position_lat=N35 60.000000\r\n"), std::string::npos);
  EXPECT_NE(mission.find("position_pbh=0.0,0.0,-45.500000\r\n"), std::string::npos);
  // Ids are not adjusted: object 107 shares the player's unit id.
  EXPECT_NE(mission.find("[unit.107]\r\nid=9156\r\ntype_id=4606\r\n"), std::string::npos);
  // The first 500 objects only.
  EXPECT_NE(mission.find("[unit_type.500]\r\ntype_id=4999\r\nunit_family=4\r\nname=o500\r\n"),
            std::string::npos);
  EXPECT_EQ(mission.find("o501"), std::string::npos);
}

TEST_F(Lay2MisTest, WritesNothingForAMissingOrEmptyLayout) {
  EXPECT_EQ(Lay2Mis(Path("missing.lay"), Path("out.mis"), "t").fault(), Fault::kCannotOpen);
  EXPECT_EQ(Write("").fault(), Fault::kEmptyLayout);
  EXPECT_FALSE(testing::Exists(Path("out.mis")));
}

TEST_F(Lay2MisTest, ReportsAMissionThatCannotBeWritten) {
  testing::WriteText(Path("in.lay"), "V1.0,N35 30.0000,E139 15.0000\r\n");
  // The output's folder does not exist, so the file cannot be created.
  EXPECT_EQ(Lay2Mis(Path("in.lay"), Path("no/out.mis"), "t").fault(), Fault::kCannotCreate);
  // Injects ENOSPC into write calls, so the failed write must be reported as kWriteFailed.
  os::ArmFault({os::Call::kWrite, 1, ENOSPC});
  EXPECT_EQ(Lay2Mis(Path("in.lay"), Path("out.mis"), "t").fault(), Fault::kWriteFailed);
  os::DisarmFault();
  // The layout may be replaced by its mission.
  ASSERT_TRUE(Lay2Mis(Path("in.lay"), Path("in.lay"), "Harbour").ok());
  EXPECT_EQ(testing::ReadText(Path("in.lay")), std::string(kHead) + kWaypoints + kAircraftType);
}

}  // namespace
}  // namespace kestav
