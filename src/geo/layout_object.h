// One placed object of a layout in memory, and the limits of a layout table.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kestav::geo {

// A layout table holds at most this many objects; readers stop there.
inline constexpr size_t kMaxLayoutObjects = 500;
// Longer names, in a layout field or a record, keep their first 63 characters.
inline constexpr size_t kMaxObjectName = 63;

struct LayoutObject {
  double latitude = 0;   // degrees, north positive
  double longitude = 0;  // degrees, east positive
  double heading = 0;    // degrees, as read from the layout or decoded
  double east = 0;       // metres east of the reference point
  double north = 0;      // metres north of the reference point
  std::string name;      // at most kMaxObjectName characters, no NUL
};

// A latitude and longitude in degrees: the first line of a layout, or the
// mean position of a gob's objects.
struct ReferencePoint {
  double latitude = 0;
  double longitude = 0;
};

// The name as a C buffer of 64 bytes would hold it: up to the first NUL and
// at most kMaxObjectName characters.
inline std::string ClipObjectName(std::string_view text) {
  text = text.substr(0, std::min(text.find('\0'), kMaxObjectName));
  return std::string(text);
}

}  // namespace kestav::geo
