// The area a gob's name stands for holds every position that gives the name.
#include "geo/gob_area.h"

#include <gtest/gtest.h>

#include "geo/gob_name.h"

namespace kestav::geo {
namespace {

TEST(GobArea, HoldsThePositionsThatGiveItsName) {
  struct Position {
    double latitude, longitude;
  } positions[] = {
      {35.5, 139.25},   {-33.9, -70.6},   {0, 0},         {51.4775, -0.0015},
      {-0.0001, -0.0001}, {89.9, 179.99}, {-89.9, -179.99}, {12.3456, 180.0},
  };
  for (const Position& p : positions) {
    const std::string name = GobNameForPosition(p.latitude, p.longitude);
    GobArea area;
    ASSERT_TRUE(GobAreaOfName(name, &area)) << name;
    EXPECT_LE(area.south, p.latitude) << name;
    EXPECT_LT(p.latitude, area.north) << name;
    double longitude = p.longitude >= 180 ? p.longitude - 360 : p.longitude;
    EXPECT_LE(area.west, longitude) << name;
    EXPECT_LT(longitude, area.east) << name;
    // 16384 metres of the latitude encoding by 1/2048 of a turn.
    EXPECT_NEAR(area.north - area.south, 16384.0 / 111130.5528, 1e-12) << name;
    EXPECT_DOUBLE_EQ(area.east - area.west, 0.17578125) << name;
    // Its corner gives the name back.
    EXPECT_EQ(GobNameForPosition(area.south + 1e-6, area.west + 1e-6), name);
  }
}

TEST(GobArea, OnlyNamesThatAPositionGives) {
  GobArea area;
  for (const char* name : {"1E0630.gob", "1e0631.gob", "1e1630.gob", "1e063.gob", "1e0630.gsl",
                           "1e0630.gobx", "xyz", ""}) {
    EXPECT_FALSE(GobAreaOfName(name, &area)) << name;
  }
  ASSERT_TRUE(GobAreaOfName("1e0630.gob", &area));
  EXPECT_NEAR(area.west, 139.21875, 1e-12);
}

}  // namespace
}  // namespace kestav::geo
