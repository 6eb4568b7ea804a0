#include "geo/layout_file.h"

#include <cstdlib>
#include <cstring>

#include "geo/coordinates.h"

namespace kestav::geo {

namespace {

using Ext = long double;

bool IsSeparator(char c) { return c == ',' || c == ' '; }

// The number after the hemisphere letter; a field too short to have one
// gives 0.
long double NumberAfterLetter(const std::string& field) {
  return field.empty() ? 0.0L : ParseNumber(field.c_str() + 1);
}

}  // namespace

std::string GetField(const char* line, int n) {
  const char* p = line;
  for (int count = 0; *p != '\0' && count < n; ++p) {
    if (IsSeparator(*p)) ++count;
  }
  const char* end = p;
  while (*end != '\0' && !IsSeparator(*end) && *end != '\r' && *end != '\n') ++end;
  return std::string(p, end);
}

long double ParseNumber(const char* text, char** end) {
  return io::ParseLongDouble(text, end);
}

Status ReadReferencePoint(io::TextReader& in, ReferencePoint* reference,
                          LayoutDiagnostics* diagnostics) {
  std::string line;
  if (!in.ReadLine(&line)) {
    if (!in.status().ok()) return in.status();
    return Status(Fault::kEmptyLayout, in.path());
  }
  if (diagnostics) diagnostics->Piece(line);
  const char* text = line.c_str();
  // Field 0 holds the version ("V1.0") and is not used.
  std::string lat_degrees = GetField(text, 1);
  std::string lon_degrees = GetField(text, 3);
  Ext lat_sign = !lat_degrees.empty() && lat_degrees[0] == 'S' ? -1.0L : 1.0L;
  Ext lon_sign = !lon_degrees.empty() && lon_degrees[0] == 'W' ? -1.0L : 1.0L;

  double lat = NumberAfterLetter(lat_degrees);
  lat = ParseNumber(GetField(text, 2).c_str()) * Ext{kOneSixtieth} + Ext{lat};
  double lon = NumberAfterLetter(lon_degrees);
  lon = ParseNumber(GetField(text, 4).c_str()) * Ext{kOneSixtieth} + Ext{lon};

  reference->latitude = lat_sign * Ext{lat};
  reference->longitude = lon_sign * Ext{lon};
  if (diagnostics) diagnostics->ReferenceLine(text, *reference);
  return Status::Ok();
}

Status ReadLayoutObjects(io::TextReader& in, const ReferencePoint& reference,
                         std::vector<LayoutObject>* table, LayoutDiagnostics* diagnostics) {
  double lon_scale = DegreesPerMeterLon(reference.latitude);
  std::string line;
  bool ended_short = false;
  while (table->size() < kMaxLayoutObjects && in.ReadLine(&line)) {
    if (diagnostics) diagnostics->Piece(line);
    const char* text = line.c_str();
    if (std::strlen(text) < kShortestObjectLine) {
      if (diagnostics) diagnostics->ShortLine(line, in);
      ended_short = true;
      break;
    }
    LayoutObject object;
    object.name = ClipObjectName(GetField(text, 0));
    object.east = ParseNumber(GetField(text, 1).c_str());
    object.north = ParseNumber(GetField(text, 2).c_str());
    object.heading = ParseNumber(GetField(text, 3).c_str());
    object.latitude = Ext{object.north} * Ext{kDegreesPerMeterLat} + Ext{reference.latitude};
    object.longitude = Ext{object.east} * Ext{lon_scale} + Ext{reference.longitude};
    if (diagnostics) diagnostics->ObjectLine(text, object);
    table->push_back(std::move(object));
  }
  if (diagnostics && !ended_short && table->size() >= kMaxLayoutObjects) {
    diagnostics->TableFull(in);
  }
  return in.status();
}

Status ReadLayoutFile(const std::string& path, ReferencePoint* reference,
                      std::vector<LayoutObject>* table, std::vector<LineFinding>* findings) {
  io::TextReader in;
  Status s = in.Open(path);
  if (!s.ok()) return s;
  s = ReadLayout(in, reference, table, findings);
  in.Close();
  return s;
}

Status ReadLayout(io::TextReader& in, ReferencePoint* reference, std::vector<LayoutObject>* table,
                  std::vector<LineFinding>* findings) {
  LayoutDiagnostics diagnostics(findings);
  LayoutDiagnostics* watch = findings ? &diagnostics : nullptr;
  Status s = ReadReferencePoint(in, reference, watch);
  if (s.ok() && table != nullptr) {
    const size_t before = table->size();
    s = ReadLayoutObjects(in, *reference, table, watch);
    if (s.ok() && watch) watch->EndOfObjects(table->size() - before);
  }
  return s;
}

}  // namespace kestav::geo
