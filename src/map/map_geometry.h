// The geometry of a map of objects: boxes in degrees and pixels, the
// projection between them, and the room that labels take.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace kestav::map {

// Longitudes within 180 degrees of a reference, so that points on both
// sides of the 180th meridian lie side by side.
struct LongitudeUnwrap {
  double reference = 0;
  double operator()(double longitude) const {
    return reference + std::remainder(longitude - reference, 360.0);
  }
};

struct DegreeBox {
  double south, north, west, east;

  static DegreeBox Empty() {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    return {kInf, -kInf, kInf, -kInf};
  }
  bool IsEmpty() const { return south > north; }
  void Add(double latitude, double longitude);
  void Add(const DegreeBox& other);
};

struct PixelBox {
  double x0, y0, x1, y1;  // x0 <= x1, y0 <= y1

  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
  bool Overlaps(const PixelBox& o) const {
    return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
  }
  bool Contains(const PixelBox& o) const {
    return x0 <= o.x0 && o.x1 <= x1 && y0 <= o.y0 && o.y1 <= y1;
  }
};

// Degrees to pixels: metres east and north of the middle of `extent`, one
// scale for both, taken at its middle latitude; the long side of the map is
// 1000 pixels, `padding` of them around the extent on each side, within
// margins for the title, the north arrow, the scale bar and the legend.
class MapProjection {
 public:
  MapProjection(const DegreeBox& extent, const LongitudeUnwrap& unwrap, double padding = 0);

  double X(double longitude) const { return XOfUnwrapped(unwrap_(longitude)); }
  double Y(double latitude) const;
  // A box of unwrapped longitudes.
  PixelBox Project(const DegreeBox& box) const;

  PixelBox MapArea() const { return area_; }
  double canvas_width() const { return canvas_width_; }
  double canvas_height() const { return canvas_height_; }
  double pixels_per_metre() const { return scale_; }

 private:
  double XOfUnwrapped(double longitude) const;

  LongitudeUnwrap unwrap_;
  double latitude0_ = 0, longitude0_ = 0;
  double metres_per_degree_lat_ = 0, metres_per_degree_lon_ = 0;
  double scale_ = 1;
  PixelBox area_{};
  double canvas_width_ = 0, canvas_height_ = 0;
};

// Boxes taken on a canvas, found by a grid of cells. A cell that holds
// kCellLimit boxes has no room left for a readable label: it counts as full,
// which also keeps a crowded map from costing a comparison with every box.
class Occupancy {
 public:
  Occupancy(double width, double height);
  bool Free(const PixelBox& box) const;
  void Take(const PixelBox& box);

 private:
  static constexpr double kCell = 40;
  static constexpr size_t kCellLimit = 48;
  // The range of cells a box touches, clamped to the grid.
  void Cells(const PixelBox& box, int* c0, int* r0, int* c1, int* r1) const;

  int columns_, rows_;
  std::vector<std::vector<PixelBox>> cells_;
};

// The room a label takes. A character is reckoned as wide as it is at most
// in the sans-serif faces a viewer is likely to draw it with (DejaVu Sans,
// Verdana, Arial, Liberation Sans), so that a label placed in its room
// stays there whichever face draws it; its letters reach from 0.95 of the
// font size above the baseline (accented capitals) to 0.25 below it
// (descenders).
inline constexpr double kLabelAscent = 0.95, kLabelDescent = 0.25;
// The width of `shown` (UTF-8, as a label draws it) at `font_size`.
double LabelWidth(std::string_view shown, double font_size);
inline double LabelHeight(double font_size) { return (kLabelAscent + kLabelDescent) * font_size; }
// Where a label's baseline lies in its room.
inline double Baseline(const PixelBox& room, double font_size) {
  return room.y1 - kLabelDescent * font_size;
}

struct PixelPoint {
  double x, y;
};

// The least distance between two points that lie at least half a pixel
// apart (points on one spot are one mark), or `limit` when none are nearer.
double NearestSpacing(const std::vector<PixelPoint>& points, double limit);

// The longest of 1, 2 or 5 times a power of ten that is at most `length`
// (1 for anything less).
double RoundLength(double length);
// A whole number as text.
std::string FormatLength(double length);

}  // namespace kestav::map
