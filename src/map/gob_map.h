// A map of the objects of gobs, drawn as a self-contained SVG document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "geo/layout_object.h"

namespace kestav::map {

struct MapGob {
  std::string name;  // as stored in the directory
  std::vector<geo::LayoutObject> objects;
  size_t placeholders = 0;  // placeholder objects of an empty gob, left out
};

struct MapOptions {
  // Frames each gob's area as its name gives it (16 km of latitude by 0.176
  // degrees of longitude) and shows those areas whole, instead of framing
  // the objects drawn.
  bool cells = false;
};

// Draws the objects with a margin around them, each gob's objects framed
// and the frame named after the gob (or with `cells` each gob's area), each
// object as a mark at its latitude and longitude with an arrow along its
// heading, its name beside it wherever the name fits inside the map and
// crosses no mark, arrow or other name, and on hover always (the name of a
// gob likewise), a scale bar in metres, a north arrow, a legend
// and how many placeholder objects were left out. North is up; distances
// east and north are to one scale, taken at the middle of the map; across
// the 180th meridian the map goes on without a break.
std::string DrawGobMap(std::string_view title, const std::vector<MapGob>& gobs,
                       const MapOptions& options = {});

}  // namespace kestav::map
