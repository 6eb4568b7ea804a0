#include "cli/gob_map.h"

#include <algorithm>
#include <cmath>

#include "cli/map_geometry.h"
#include "cli/svg_writer.h"
#include "geo/gob_area.h"

namespace kestav::cli {

namespace {

constexpr double kLabelSize = 10;    // pixels, object names
constexpr double kGobLabelMax = 12;  // pixels, gob names in roomy frames
constexpr double kCharWidth = 0.6;   // of the font size, for a sans-serif face
constexpr double kMarkRadius = 4;    // the dot and its outline at full size, for label room
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

constexpr char kStyle[] =
    ".paper{fill:#fff}.map{fill:#f4f6f0;stroke:#b8bfb0}"
    ".gob{fill:none;stroke:#3d6f93;stroke-width:1;stroke-dasharray:6 3}"
    ".gobname{fill:#3d6f93;font-family:sans-serif}"
    ".name{fill:#222;font-size:10px;font-family:sans-serif}"
    ".title{fill:#222;font-size:16px;font-weight:bold;font-family:sans-serif}"
    ".note{fill:#222;font-size:12px;font-family:sans-serif}"
    ".scale{stroke:#222;stroke-width:3}"
    ".dot{fill:#c0392b;stroke:#5a1a12}.arrow{stroke:#5a1a12}"
    ".head{fill:#5a1a12}.north{fill:#222}";

// An object's mark pointing north, `size` times its full size; <use> turns
// it to the heading.
std::string MarkSymbol(double size) {
  auto n = [size](double v) { return FormatNumber(v * size); };
  return "<defs><g id=\"o\"><path class=\"arrow\" stroke-width=\"" + n(1.5) + "\" d=\"M0 0V" +
         n(-11) + "\"/><path class=\"head\" d=\"M0 " + n(-15) + "L" + n(-3.5) + " " + n(-9) + "H" +
         n(3.5) + "Z\"/><circle class=\"dot\" stroke-width=\"" + n(1) + "\" r=\"" + n(3) +
         "\"/></g></defs>\n";
}

// Marks at full size while objects have room; smaller on a crowded map, so
// that the marks still show where the objects are rather than cover it.
double MarkSize(const PixelBox& area, size_t objects) {
  if (objects == 0) return 1;
  const double room = std::sqrt(area.Width() * area.Height() / static_cast<double>(objects));
  return std::clamp(room / 24, 0.15, 1.0);
}

double TextWidth(std::string_view text, double font_size) {
  return static_cast<double>(XmlText(text).size()) * kCharWidth * font_size;
}

// The degrees a gob's frame covers: its name's area, else its objects' box.
bool FrameOf(const MapGob& gob, const LongitudeUnwrap& unwrap, DegreeBox* frame) {
  geo::GobArea area;
  if (geo::GobAreaOfName(gob.name, &area)) {
    *frame = {area.south, area.north, unwrap(area.west), 0};
    frame->east = frame->west + (area.east - area.west);
    return true;
  }
  if (gob.objects.empty()) return false;
  *frame = DegreeBox::Empty();
  for (const geo::LayoutObject& o : gob.objects) frame->Add(o.latitude, unwrap(o.longitude));
  return true;
}

void DrawFrames(SvgWriter& svg, const MapProjection& map, const std::vector<MapGob>& gobs,
                const std::vector<DegreeBox>& frames, const std::vector<bool>& framed) {
  for (size_t i = 0; i < gobs.size(); ++i) {
    if (!framed[i]) continue;
    const PixelBox box = map.Project(frames[i]);
    svg.Rect(box.x0, box.y0, box.Width(), box.Height(), "gob");
    // Always labelled, at a size that fits inside: a crowded map still
    // names every area when it is zoomed into.
    const double unit = TextWidth(gobs[i].name, 1) + 0.5;
    const double size = std::min({kGobLabelMax, (box.Width() - 4) / unit, box.Height() * 0.8});
    if (size > 0) svg.Text(box.x0 + 2, box.y0 + size + 1, "gobname", gobs[i].name, size);
  }
}

// Where the arrow of a mark reaches: the box of its line and head.
PixelBox ArrowBox(double x, double y, double heading, double mark_size) {
  const double length = 15 * mark_size, pad = 2 * mark_size;
  const double tip_x = x + length * std::sin(heading * kRadiansPerDegree);
  const double tip_y = y - length * std::cos(heading * kRadiansPerDegree);
  return {std::min(x, tip_x) - pad, std::min(y, tip_y) - pad, std::max(x, tip_x) + pad,
          std::max(y, tip_y) + pad};
}

// Places on the right of a mark first, then on its left, above and below.
bool PlaceLabel(double x, double y, double r, double width, const PixelBox& area,
                const Occupancy& taken, PixelBox* label) {
  constexpr double kGap = 2, kHeight = kLabelSize;
  const PixelBox candidates[] = {
      {x + r + kGap, y - kHeight / 2, x + r + kGap + width, y + kHeight / 2},
      {x - r - kGap - width, y - kHeight / 2, x - r - kGap, y + kHeight / 2},
      {x - width / 2, y - r - kGap - kHeight, x + width / 2, y - r - kGap},
      {x - width / 2, y + r + kGap, x + width / 2, y + r + kGap + kHeight},
  };
  for (const PixelBox& candidate : candidates) {
    if (area.Contains(candidate) && taken.Free(candidate)) {
      *label = candidate;
      return true;
    }
  }
  return false;
}

// Marks, then names where they overlap no mark, arrow or other name.
void DrawObjects(SvgWriter& svg, const MapProjection& map, const std::vector<MapGob>& gobs,
                 double mark_size) {
  Occupancy taken(map.canvas_width(), map.canvas_height());
  const double r = kMarkRadius * mark_size;
  for (const MapGob& gob : gobs) {
    for (const geo::LayoutObject& o : gob.objects) {
      const double x = map.X(o.longitude), y = map.Y(o.latitude);
      svg.Use("o", x, y, o.heading);
      taken.Take({x - r, y - r, x + r, y + r});
      taken.Take(ArrowBox(x, y, o.heading, mark_size));
    }
  }
  const PixelBox area = map.MapArea();
  PixelBox label{};
  for (const MapGob& gob : gobs) {
    for (const geo::LayoutObject& o : gob.objects) {
      if (o.name.empty()) continue;
      if (!PlaceLabel(map.X(o.longitude), map.Y(o.latitude), r, TextWidth(o.name, kLabelSize),
                      area, taken, &label)) {
        continue;
      }
      // A little room after a name keeps the next one from touching it.
      taken.Take({label.x0 - 2, label.y0, label.x1 + 3, label.y1});
      svg.Text(label.x0, label.y1 - kLabelSize * 0.15, "name", o.name);
    }
  }
}

void DrawScaleBar(SvgWriter& svg, const MapProjection& map) {
  const PixelBox area = map.MapArea();
  const double metres = RoundLength(area.Width() / 4 / map.pixels_per_metre());
  const double x0 = area.x0, y = area.y1 + 30;
  svg.Line(x0, y, x0 + metres * map.pixels_per_metre(), y, "scale", "scale-bar");
  const std::string text = metres >= 1000 ? FormatLength(metres / 1000) + " km"
                                          : FormatLength(metres) + " m";
  svg.Text(x0, y + 20, "note", text, 0, "scale-label");
}

// Above the map's right corner: an arrow pointing up, with an N beside it.
void DrawNorthArrow(SvgWriter& svg, const MapProjection& map) {
  const double x = map.MapArea().x1 - 8, top = 12;
  svg.Raw("<path id=\"north-arrow\" class=\"north\" d=\"M" + FormatNumber(x) + " " +
          FormatNumber(top) + "l7 24l-7 -6l-7 6z\"/>\n");
  svg.Text(x - 22, top + 22, "note", "N");
}

}  // namespace

std::string DrawGobMap(std::string_view title, const std::vector<MapGob>& gobs) {
  // Longitudes are taken around the first position, so that a map across
  // the 180th meridian stays in one piece.
  double reference = 0;
  for (const MapGob& gob : gobs) {
    geo::GobArea area;
    if (!gob.objects.empty() || geo::GobAreaOfName(gob.name, &area)) {
      reference = gob.objects.empty() ? area.west : gob.objects.front().longitude;
      break;
    }
  }
  const LongitudeUnwrap unwrap{reference};

  std::vector<DegreeBox> frames(gobs.size());
  std::vector<bool> framed(gobs.size(), false);
  DegreeBox extent = DegreeBox::Empty();
  for (size_t i = 0; i < gobs.size(); ++i) {
    framed[i] = FrameOf(gobs[i], unwrap, &frames[i]);
    if (framed[i]) extent.Add(frames[i]);
    for (const geo::LayoutObject& o : gobs[i].objects) extent.Add(o.latitude, unwrap(o.longitude));
  }
  if (extent.IsEmpty()) extent.Add(0, 0);
  const MapProjection map(extent, unwrap);
  const PixelBox area = map.MapArea();
  size_t objects = 0;
  for (const MapGob& gob : gobs) objects += gob.objects.size();
  const double mark_size = MarkSize(area, objects);

  SvgWriter svg(map.canvas_width(), map.canvas_height(), title, kStyle);
  svg.Raw(MarkSymbol(mark_size));
  svg.Rect(0, 0, map.canvas_width(), map.canvas_height(), "paper");
  svg.Rect(area.x0, area.y0, area.Width(), area.Height(), "map");
  svg.Text(area.x0, 30, "title", title);
  DrawFrames(svg, map, gobs, frames, framed);
  DrawObjects(svg, map, gobs, mark_size);
  DrawScaleBar(svg, map);
  DrawNorthArrow(svg, map);
  return svg.Finish();
}

}  // namespace kestav::cli
