#include "map/gob_map.h"

#include <algorithm>
#include <cmath>

#include "geo/degrees_text.h"
#include "geo/gob_area.h"
#include "geo/meridian.h"
#include "map/map_geometry.h"
#include "map/svg_writer.h"
#include "platform/display_text.h"

namespace kestav::map {

namespace {

constexpr double kLabelSize = 10;     // pixels, object names
constexpr double kGobLabelSize = 11;  // pixels, gob names
constexpr double kNoteSize = 12;      // pixels, the scale, the legend and notes
constexpr double kPadding = 40;       // pixels between the objects and the map's edge
constexpr double kFullMarkRoom = 20;  // pixels between marks drawn at full size
constexpr double kSmallestMark = 0.25;
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180;

constexpr char kStyle[] =
    ".paper{fill:#fff}.map{fill:#f4f6f0;stroke:#b8bfb0}"
    ".gob{fill:none;stroke:#3d6f93;stroke-width:1;stroke-dasharray:6 3}"
    "text{font-family:'DejaVu Sans',Verdana,Arial,sans-serif}"
    ".gobname{fill:#3d6f93}"
    ".name{fill:#222;font-size:10px}"
    ".title{fill:#222;font-size:16px;font-weight:bold}"
    ".note{fill:#222;font-size:12px}"
    ".scale{stroke:#222;stroke-width:3}"
    ".dot{fill:#c0392b;stroke:#5a1a12}.arrow{stroke:#5a1a12}"
    ".head{fill:#5a1a12}.north{fill:#222}"
    ".meridian{stroke:#888;stroke-width:1;stroke-dasharray:2 3}";

// An object's mark pointing north, `size` times its full size; <use> turns
// it to the heading.
std::string MarkSymbol(const char* id, double size) {
  auto n = [size](double v) { return FormatNumber(v * size); };
  return "<defs><g id=\"" + std::string(id) + "\"><path class=\"arrow\" stroke-width=\"" + n(1.5) +
         "\" d=\"M0 0V" + n(-11) + "\"/><path class=\"head\" d=\"M0 " + n(-15) + "L" + n(-3.5) +
         " " + n(-9) + "H" + n(3.5) + "Z\"/><circle class=\"dot\" stroke-width=\"" + n(1) +
         "\" r=\"" + n(3) + "\"/></g></defs>\n";
}

// The room a name from a file takes as the map shows it (TerminalText).
double TextWidth(std::string_view text, double font_size) {
  return LabelWidth(TerminalText(text), font_size);
}

// What is drawn where, before anything is drawn.
struct MapPlan {
  LongitudeUnwrap unwrap;
  std::vector<DegreeBox> frames;  // empty: the gob is not framed
  DegreeBox extent = DegreeBox::Empty();
  bool cells = false;  // the frames are the gobs' areas
};

// Longitudes are taken around the middle of the shortest arc that holds
// them, so that a map across the 180th meridian stays in one piece.
LongitudeUnwrap UnwrapFor(const std::vector<MapGob>& gobs) {
  std::vector<double> longitudes;
  for (const MapGob& gob : gobs) {
    geo::GobArea area;
    if (geo::GobAreaOfName(gob.name, &area)) longitudes.push_back((area.west + area.east) / 2);
    for (const geo::LayoutObject& o : gob.objects) longitudes.push_back(o.longitude);
  }
  return LongitudeUnwrap{geo::ShortestArc(longitudes).Middle()};
}

DegreeBox AreaBox(const geo::GobArea& area, const LongitudeUnwrap& unwrap) {
  const double west = unwrap(area.west);
  return {area.south, area.north, west, west + (area.east - area.west)};
}

MapPlan Plan(const std::vector<MapGob>& gobs, bool cells) {
  MapPlan plan;
  plan.unwrap = UnwrapFor(gobs);
  const bool any_object = std::any_of(gobs.begin(), gobs.end(),
                                      [](const MapGob& gob) { return !gob.objects.empty(); });
  // With no object to frame, the gobs' areas are all there is to show.
  plan.cells = cells || !any_object;
  for (const MapGob& gob : gobs) {
    DegreeBox frame = DegreeBox::Empty();
    geo::GobArea area;
    for (const geo::LayoutObject& o : gob.objects) frame.Add(o.latitude, plan.unwrap(o.longitude));
    plan.extent.Add(frame);
    if (plan.cells && geo::GobAreaOfName(gob.name, &area)) frame = AreaBox(area, plan.unwrap);
    plan.extent.Add(frame);
    plan.frames.push_back(frame);
  }
  if (plan.extent.IsEmpty()) plan.extent.Add(0, 0);
  return plan;
}

// Full-size marks while they have room; smaller where objects crowd, so
// that a mark's arrow never reaches the next mark.
double MarkSize(const MapProjection& map, const std::vector<MapGob>& gobs) {
  std::vector<PixelPoint> points;
  for (const MapGob& gob : gobs) {
    for (const geo::LayoutObject& o : gob.objects) {
      points.push_back({map.X(o.longitude), map.Y(o.latitude)});
    }
  }
  return std::max(kSmallestMark, NearestSpacing(points, kFullMarkRoom) / kFullMarkRoom);
}

// Where the arrow of a mark reaches: the box of its line (1.5 wide, up to
// 11 from the mark) and its head (from 9 to 15, 7 wide) as MarkSymbol draws
// them, turned to the heading, with a pixel to spare.
PixelBox ArrowBox(double x, double y, double heading, double mark_size) {
  constexpr PixelPoint kOutline[] = {{-0.75, 0},  {0.75, 0}, {-0.75, -11}, {0.75, -11},
                                     {-3.5, -9}, {3.5, -9}, {0, -15}};
  const double c = std::cos(heading * kRadiansPerDegree), s = std::sin(heading * kRadiansPerDegree);
  PixelBox box{x, y, x, y};
  for (const PixelPoint& p : kOutline) {
    const double px = x + mark_size * (p.x * c - p.y * s), py = y + mark_size * (p.x * s + p.y * c);
    box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
  }
  return {box.x0 - 1, box.y0 - 1, box.x1 + 1, box.y1 + 1};
}

// The first of `candidates` inside the map that overlaps nothing taken.
bool FirstFree(std::initializer_list<PixelBox> candidates, const PixelBox& area,
               const Occupancy& taken, PixelBox* label) {
  for (const PixelBox& candidate : candidates) {
    if (area.Contains(candidate) && taken.Free(candidate)) {
      *label = candidate;
      return true;
    }
  }
  return false;
}

// Right of a mark first, then left, above, below and the four corners.
bool PlaceLabel(double x, double y, double r, double width, const PixelBox& area,
                const Occupancy& taken, PixelBox* label) {
  constexpr double kGap = 2;
  const double kHeight = LabelHeight(kLabelSize);
  const double right = x + r + kGap, left = x - r - kGap - width;
  const double top = y - r - kGap - kHeight, bottom = y + r + kGap;
  return FirstFree({{right, y - kHeight / 2, right + width, y + kHeight / 2},
                    {left, y - kHeight / 2, left + width, y + kHeight / 2},
                    {x - width / 2, top, x + width / 2, top + kHeight},
                    {x - width / 2, bottom, x + width / 2, bottom + kHeight},
                    {right, top, right + width, top + kHeight},
                    {right, bottom, right + width, bottom + kHeight},
                    {left, top, left + width, top + kHeight},
                    {left, bottom, left + width, bottom + kHeight}},
                   area, taken, label);
}

std::string ObjectTooltip(const geo::LayoutObject& o) {
  return (o.name.empty() ? std::string("(no name)") : o.name) + ": " + geo::LatitudeText(o.latitude) +
         " " + geo::LongitudeText(o.longitude) + ", heading " + geo::HeadingText(o.heading);
}

class MapDrawing {
 public:
  MapDrawing(const std::vector<MapGob>& gobs, const MapPlan& plan, const MapProjection& map,
             SvgWriter& svg)
      : gobs_(gobs), plan_(plan), map_(map), svg_(svg),
        taken_(map.canvas_width(), map.canvas_height()), mark_size_(MarkSize(map, gobs)) {}

  double mark_size() const { return mark_size_; }

  // Marks first: every name is then placed where it covers none of them.
  void Draw() {
    DrawMeridian();
    DrawFrames();
    DrawMarks();
    NameFrames();
    NameObjects();
  }

 private:
  PixelBox FrameBox(size_t i) const {
    PixelBox box = map_.Project(plan_.frames[i]);
    // Room for the marks and their arrows inside the frame.
    const double pad = 17 * mark_size_ + 3;
    if (!plan_.cells) box = {box.x0 - pad, box.y0 - pad, box.x1 + pad, box.y1 + pad};
    return box;
  }

  // The 180th meridian, where the map crosses it: the longitudes change
  // their sign there.
  void DrawMeridian() {
    const PixelBox area = map_.MapArea();
    for (double meridian : {-180.0, 180.0}) {
      if (!(plan_.extent.west < meridian && meridian < plan_.extent.east)) continue;
      const double x = map_.X(meridian);
      svg_.Line(x, area.y0, x, area.y1, "meridian", "meridian");
      svg_.Text(x + 3, area.y0 + 12, "note", "180\u00b0");
    }
  }

  void DrawFrames() {
    for (size_t i = 0; i < gobs_.size(); ++i) {
      if (plan_.frames[i].IsEmpty()) continue;
      const PixelBox box = FrameBox(i);
      svg_.Rect(box.x0, box.y0, box.Width(), box.Height(), "gob", gobs_[i].name);
    }
  }

  void DrawMarks() {
    const double r = 4 * mark_size_;
    for (const MapGob& gob : gobs_) {
      for (const geo::LayoutObject& o : gob.objects) {
        const double x = map_.X(o.longitude), y = map_.Y(o.latitude);
        svg_.Use("o", x, y, o.heading, ObjectTooltip(o));
        taken_.Take({x - r, y - r, x + r, y + r});
        taken_.Take(ArrowBox(x, y, o.heading, mark_size_));
      }
    }
  }

  // Above the frame's top left or right corner, else below a bottom one,
  // else inside; on a crowded map of areas, as large as fits inside.
  void NameFrames() {
    const PixelBox area = map_.MapArea();
    for (size_t i = 0; i < gobs_.size(); ++i) {
      if (plan_.frames[i].IsEmpty()) continue;
      const PixelBox f = FrameBox(i);
      const std::string& name = gobs_[i].name;
      double size = kGobLabelSize, width = TextWidth(name, size), height = LabelHeight(size);
      const double above = f.y0 - 3 - height, below = f.y1 + 3, right = f.x1 - width;
      PixelBox label{};
      bool placed = FirstFree({{f.x0, above, f.x0 + width, above + height},
                               {right, above, f.x1, above + height},
                               {f.x0, below, f.x0 + width, below + height},
                               {right, below, f.x1, below + height},
                               {f.x0 + 2, f.y0 + 2, f.x0 + 2 + width, f.y0 + 2 + height}},
                              area, taken_, &label);
      if (!placed && plan_.cells) {
        size = std::min({kGobLabelSize, (f.Width() - 4) / TextWidth(name, 1),
                         (f.Height() - 2) / LabelHeight(1)});
        width = TextWidth(name, size);
        height = LabelHeight(size);
        placed = size > 0 && FirstFree({{f.x0 + 2, f.y0 + 1, f.x0 + 2 + width, f.y0 + 1 + height}},
                                       area, taken_, &label);
      }
      if (!placed) continue;
      taken_.Take(label);
      svg_.Text(label.x0, Baseline(label, size), "gobname", name, size);
    }
  }

  void NameObjects() {
    const PixelBox area = map_.MapArea();
    const double r = 4 * mark_size_;
    PixelBox label{};
    for (const MapGob& gob : gobs_) {
      for (const geo::LayoutObject& o : gob.objects) {
        if (o.name.empty() || !PlaceLabel(map_.X(o.longitude), map_.Y(o.latitude), r,
                                          TextWidth(o.name, kLabelSize), area, taken_, &label)) {
          continue;
        }
        // A little room after a name keeps the next one from touching it.
        taken_.Take({label.x0 - 2, label.y0, label.x1 + 3, label.y1});
        svg_.Text(label.x0, Baseline(label, kLabelSize), "name", o.name);
      }
    }
  }

  const std::vector<MapGob>& gobs_;
  const MapPlan& plan_;
  const MapProjection& map_;
  SvgWriter& svg_;
  Occupancy taken_;
  double mark_size_;
};

void DrawScaleBar(SvgWriter& svg, const MapProjection& map) {
  const PixelBox area = map.MapArea();
  const double metres = RoundLength(area.Width() / 4 / map.pixels_per_metre());
  const double x0 = area.x0, y = area.y1 + 24;
  svg.Line(x0, y, x0 + metres * map.pixels_per_metre(), y, "scale", "scale-bar");
  const std::string text = metres >= 1000 ? FormatLength(metres / 1000) + " km"
                                          : FormatLength(metres) + " m";
  svg.Text(x0, y + 18, "note", text, 0, "scale-label");
}

// Above the map's right corner: an arrow pointing up, with an N beside it.
void DrawNorthArrow(SvgWriter& svg, const MapProjection& map) {
  const double x = map.MapArea().x1 - 8, top = 12;
  svg.Raw("<path id=\"north-arrow\" class=\"north\" d=\"M" + FormatNumber(x) + " " +
          FormatNumber(top) + "l7 24l-7 -6l-7 6z\"/>\n");
  svg.Text(x - 22, top + 22, "note", "N");
}

// Below the map's right corner: what a mark and a frame stand for.
void DrawLegend(SvgWriter& svg, const MapProjection& map, bool cells) {
  const std::string object = "object, its arrow along its heading";
  const std::string gob = cells ? "gob: the area its name stands for" : "gob: around its objects";
  const double width = 26 + std::max(TextWidth(object, kNoteSize), TextWidth(gob, kNoteSize));
  const double x = map.canvas_width() - 30 - width, y = map.MapArea().y1 + 20;
  svg.Raw("<g id=\"legend\">\n");
  svg.Use("legend-mark", x + 8, y + 2, 45);
  svg.Text(x + 26, y + 6, "note", object);
  svg.Rect(x + 1, y + 16, 14, 10, "gob");
  svg.Text(x + 26, y + 26, "note", gob);
  svg.Raw("</g>\n");
}

// Below the scale bar: what the map leaves out.
void DrawLeftOut(SvgWriter& svg, const MapProjection& map, const std::vector<MapGob>& gobs) {
  size_t left_out = 0;
  for (const MapGob& gob : gobs) left_out += gob.placeholders;
  if (left_out == 0) return;
  const std::string what = left_out == 1 ? " placeholder object" : " placeholder objects";
  svg.Text(map.MapArea().x0, map.MapArea().y1 + 66, "note",
           std::to_string(left_out) + what + " of empty gobs left out", 0, "left-out");
}

}  // namespace

std::string DrawGobMap(std::string_view title, const std::vector<MapGob>& gobs,
                       const MapOptions& options) {
  const MapPlan plan = Plan(gobs, options.cells);
  const MapProjection map(plan.extent, plan.unwrap, plan.cells ? 0 : kPadding);
  const PixelBox area = map.MapArea();

  SvgWriter svg(map.canvas_width(), map.canvas_height(), title, kStyle);
  MapDrawing drawing(gobs, plan, map, svg);
  svg.Raw(MarkSymbol("o", drawing.mark_size()));
  svg.Raw(MarkSymbol("legend-mark", 1));
  svg.Rect(0, 0, map.canvas_width(), map.canvas_height(), "paper");
  svg.Rect(area.x0, area.y0, area.Width(), area.Height(), "map");
  svg.Text(area.x0, 30, "title", title);
  drawing.Draw();
  DrawScaleBar(svg, map);
  DrawNorthArrow(svg, map);
  DrawLegend(svg, map, plan.cells);
  DrawLeftOut(svg, map, gobs);
  return svg.Finish();
}

}  // namespace kestav::map
