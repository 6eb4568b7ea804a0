// A map of the objects of gobs, drawn as a self-contained SVG document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "geo/layout_object.h"

namespace kestav::cli {

struct MapGob {
  std::string name;  // as stored in the directory
  std::vector<geo::LayoutObject> objects;
};

// Draws each gob's area framed and labelled with its name (the area its name
// stands for, else the box around its objects), each object as a mark at its
// latitude and longitude with an arrow along its heading and its name where
// it fits, a scale bar in metres and a north arrow. North is up; distances
// east and north are to one scale, taken at the middle of the map.
std::string DrawGobMap(std::string_view title, const std::vector<MapGob>& gobs);

}  // namespace kestav::cli
