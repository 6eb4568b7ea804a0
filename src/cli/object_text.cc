#include "cli/object_text.h"

#include <algorithm>
#include <cstdio>

#include "cli/shown_text.h"
#include "cli/standard_output.h"
#include "geo/degrees_text.h"

namespace kestav::cli {

namespace {

// Minutes below 10 take the room of two digits, so that a column lines up.
std::string Coordinate(char hemisphere, double degrees) {
  char text[64];
  std::snprintf(text, sizeof text, "%c%d %7.4f", hemisphere, geo::WholeDegrees(degrees),
                geo::DecimalMinutes(degrees));
  return text;
}

}  // namespace

std::string LatitudeText(double degrees) {
  return Coordinate(geo::HemisphereNS(degrees), degrees);
}

std::string LongitudeText(double degrees) {
  return Coordinate(geo::HemisphereEW(degrees), degrees);
}

std::string HeadingText(double degrees) {
  char text[64];
  std::snprintf(text, sizeof text, "%0.1f", degrees);
  return text;
}

void PrintTable(const std::vector<std::vector<std::string>>& rows,
                const std::vector<bool>& right_aligned) {
  std::vector<size_t> width(right_aligned.size(), 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], DisplayWidth(row[c]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      std::string pad(width[c] - DisplayWidth(row[c]), ' ');
      bool last = c + 1 == row.size();
      if (c > 0) line += "  ";
      line += right_aligned[c] ? pad + row[c] : (last ? row[c] : row[c] + pad);
    }
    Print(line + "\n");
  }
}

}  // namespace kestav::cli
