#include "map/map_geometry.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "geo/coordinates.h"

namespace kestav::map {

namespace {

constexpr double kMapSize = 1000;     // pixels, the long side of the map
constexpr double kMinExtent = 200;    // metres: a lone object still gets room around it
constexpr double kMargin = 30;        // pixels left and right of the map
constexpr double kTop = 50;           // above it: the title and the north arrow
constexpr double kBottom = 86;        // below it: the scale bar and the legend
constexpr double kMinCanvasWidth = 640;  // room for the scale bar and the legend

}  // namespace

void DegreeBox::Add(double latitude, double longitude) {
  south = std::min(south, latitude);
  north = std::max(north, latitude);
  west = std::min(west, longitude);
  east = std::max(east, longitude);
}

void DegreeBox::Add(const DegreeBox& other) {
  if (other.IsEmpty()) return;
  Add(other.south, other.west);
  Add(other.north, other.east);
}

MapProjection::MapProjection(const DegreeBox& extent, const LongitudeUnwrap& unwrap,
                             double padding)
    : unwrap_(unwrap) {
  latitude0_ = (extent.south + extent.north) / 2;
  longitude0_ = (extent.west + extent.east) / 2;
  metres_per_degree_lat_ = geo::MetersPerDegreeLat();
  // Near a pole a degree of longitude is nearly no distance at all.
  metres_per_degree_lon_ =
      std::max(1.0, std::fabs(static_cast<double>(geo::MetersPerDegreeLon(latitude0_))));
  const double width_m = std::max(kMinExtent, (extent.east - extent.west) * metres_per_degree_lon_);
  const double height_m =
      std::max(kMinExtent, (extent.north - extent.south) * metres_per_degree_lat_);
  scale_ = (kMapSize - 2 * padding) / std::max(width_m, height_m);
  const double width = width_m * scale_ + 2 * padding, height = height_m * scale_ + 2 * padding;
  canvas_width_ = std::max(width + 2 * kMargin, kMinCanvasWidth);
  canvas_height_ = kTop + height + kBottom;
  const double x0 = (canvas_width_ - width) / 2;
  area_ = {x0, kTop, x0 + width, kTop + height};
}

double MapProjection::XOfUnwrapped(double longitude) const {
  return (area_.x0 + area_.x1) / 2 + (longitude - longitude0_) * metres_per_degree_lon_ * scale_;
}

double MapProjection::Y(double latitude) const {
  return (area_.y0 + area_.y1) / 2 - (latitude - latitude0_) * metres_per_degree_lat_ * scale_;
}

PixelBox MapProjection::Project(const DegreeBox& box) const {
  return {XOfUnwrapped(box.west), Y(box.north), XOfUnwrapped(box.east), Y(box.south)};
}

Occupancy::Occupancy(double width, double height)
    : columns_(std::max(1, static_cast<int>(width / kCell) + 1)),
      rows_(std::max(1, static_cast<int>(height / kCell) + 1)),
      cells_(static_cast<size_t>(columns_) * static_cast<size_t>(rows_)) {}

void Occupancy::Cells(const PixelBox& box, int* c0, int* r0, int* c1, int* r1) const {
  auto cell = [](double v, int count) {
    return std::clamp(static_cast<int>(std::floor(std::clamp(v / kCell, -1.0, 1e6))), 0,
                      count - 1);
  };
  *c0 = cell(box.x0, columns_);
  *c1 = cell(box.x1, columns_);
  *r0 = cell(box.y0, rows_);
  *r1 = cell(box.y1, rows_);
}

bool Occupancy::Free(const PixelBox& box) const {
  int c0, r0, c1, r1;
  Cells(box, &c0, &r0, &c1, &r1);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      const std::vector<PixelBox>& cell = cells_[static_cast<size_t>(r * columns_ + c)];
      if (cell.size() >= kCellLimit) return false;
      for (const PixelBox& other : cell) {
        if (other.Overlaps(box)) return false;
      }
    }
  }
  return true;
}

void Occupancy::Take(const PixelBox& box) {
  int c0, r0, c1, r1;
  Cells(box, &c0, &r0, &c1, &r1);
  for (int r = r0; r <= r1; ++r) {
    for (int c = c0; c <= c1; ++c) {
      std::vector<PixelBox>& cell = cells_[static_cast<size_t>(r * columns_ + c)];
      if (cell.size() < kCellLimit) cell.push_back(box);
    }
  }
}

namespace {

// In ems, the most a character takes in those faces.
double CharacterWidth(unsigned char c) {
  constexpr std::string_view kNarrow = "fijlrtI!|.,:;' ", kWide = "mwMW";
  if (c >= 0x80) return 1.1;  // the first byte of a character outside ASCII
  if (kNarrow.find(static_cast<char>(c)) != std::string_view::npos) return 0.55;
  if (kWide.find(static_cast<char>(c)) != std::string_view::npos) return 1.0;
  if (c >= 'A' && c <= 'Z') return 0.8;
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') return 0.65;
  return 1.1;  // '%', '@', '&', '#' and the like
}

}  // namespace

double LabelWidth(std::string_view shown, double font_size) {
  double ems = 0;
  for (char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ems += CharacterWidth(byte);  // continuation bytes add nothing
  }
  return ems * font_size;
}

double NearestSpacing(const std::vector<PixelPoint>& points, double limit) {
  // Points in cells of `limit` pixels: a nearer neighbour lies in the same
  // cell or in one of the eight around it.
  std::unordered_map<uint64_t, std::vector<PixelPoint>> cells;
  auto key = [](int64_t cx, int64_t cy) {
    return static_cast<uint64_t>(cx) << 32 ^ static_cast<uint32_t>(cy);
  };
  double nearest = limit;
  for (const PixelPoint& p : points) {
    const auto cx = static_cast<int64_t>(std::floor(p.x / limit));
    const auto cy = static_cast<int64_t>(std::floor(p.y / limit));
    for (int64_t dx = -1; dx <= 1; ++dx) {
      for (int64_t dy = -1; dy <= 1; ++dy) {
        const auto cell = cells.find(key(cx + dx, cy + dy));
        if (cell == cells.end()) continue;
        for (const PixelPoint& q : cell->second) {
          const double d = std::hypot(p.x - q.x, p.y - q.y);
          if (d >= 0.5) nearest = std::min(nearest, d);
        }
      }
    }
    // A cell that holds this many points has told what it can; more would
    // only cost time.
    std::vector<PixelPoint>& cell = cells[key(cx, cy)];
    if (cell.size() < 64) cell.push_back(p);
  }
  return nearest;
}

double RoundLength(double length) {
  if (!(length >= 1)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(length)));
  for (double step : {5.0, 2.0, 1.0}) {
    if (step * power <= length) return step * power;
  }
  return power;
}

std::string FormatLength(double length) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", length);
  return text;
}

}  // namespace kestav::map
