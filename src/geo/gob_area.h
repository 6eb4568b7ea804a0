// The area of the earth a gob covers, read back from its name: the cell of
// GobNameForPosition (gob_name.h) whose positions all give that name.
#pragma once

#include <string_view>

namespace kestav::geo {

// Degrees; west is in [-180, 180) and east = west + 360/2048.
struct GobArea {
  double south = 0, north = 0, west = 0, east = 0;
};

// False when `name` is not a name that a position gives: six lowercase
// hexadecimal digits and ".gob", with bits 0 and 12 clear.
bool GobAreaOfName(std::string_view name, GobArea* area);

}  // namespace kestav::geo
