#include "geo/layout_file.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include "geo/coordinates.h"
#include "platform/display_text.h"

namespace kestav::geo {

namespace {

using Ext = long double;

bool IsSeparator(char c) { return c == ',' || c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// White space as the "C" locale has it.
bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The end of the digits that start at p, counting them into *digits.
const char* SkipDigits(const char* p, int* digits) {
  while (IsDigit(*p)) ++p, ++*digits;
  return p;
}

// Decimal exponents beyond which a number is taken as infinite, or zero,
// without converting it: extended precision ends near 1.19e4932 (and
// 1e-4951), and any number from 1e309 on is too large for a double anyway.
constexpr long kHugeExponent = 4900;

// The decimal exponent of the first significant digit of the number in
// [p, end) (0 for 1.5, -2 for 0.01, 400 for 1e400); LONG_MIN for zero.
long LeadingExponent(const char* p, const char* end) {
  if (*p == '+' || *p == '-') ++p;
  const char* digits_end = std::find_if(p, end, [](char c) { return c == 'e' || c == 'E'; });
  const char* point = std::find(p, digits_end, '.');
  long place = static_cast<long>(point - p) - 1;  // the exponent of the digit at p
  long exponent = LONG_MIN;
  for (const char* d = p; d < digits_end; ++d) {
    if (*d == '.') continue;
    if (*d != '0') {
      exponent = place;
      break;
    }
    --place;
  }
  if (exponent == LONG_MIN || digits_end == end) return exponent;
  // The written exponent, saturated: its digits may be many.
  const char* e = digits_end + 1;
  const bool negative = *e == '-';
  if (*e == '+' || *e == '-') ++e;
  long written = 0;
  for (; e < end && written < 2 * kHugeExponent; ++e) written = written * 10 + (*e - '0');
  return exponent + (negative ? -written : written);
}

// Where the decimal number that starts at p ends (p when there is none).
const char* NumberEnd(const char* p) {
  const char* q = p;
  if (*q == '+' || *q == '-') ++q;
  int digits = 0;
  q = SkipDigits(q, &digits);
  if (*q == '.') q = SkipDigits(q + 1, &digits);
  if (digits == 0) return p;
  if (*q == 'e' || *q == 'E') {
    const char* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    int exponent_digits = 0;
    e = SkipDigits(e, &exponent_digits);
    if (exponent_digits > 0) q = e;
  }
  return q;
}

// A field's number, or a refusal naming the line when it is too large for a
// double. A refused number reads as 0: the line is refused anyway, and the
// arithmetic after it must not meet an infinity (+inf and -inf in one sum
// trap where a host program unmasked the invalid operation).
struct Reading {
  const io::TextReader& in;
  int line;
  Status status;

  long double Number(const std::string& field, const char* label) {
    const long double value = ParseNumber(field.c_str());
    if (!std::isinf(AsDouble(value))) return value;
    if (status.ok()) {
      status = Status(Fault::kBadLayout, in.path(), 0,
                      "line " + std::to_string(line) + ": " + label + " '" + Shortened(field) +
                          "' is too large for a number");
    }
    return 0.0L;
  }
  // The number after a hemisphere letter; a field too short to have one
  // gives 0.
  long double NumberAfterLetter(const std::string& field, const char* label) {
    return field.empty() ? 0.0L : Number(field.substr(1), label);
  }
  void Position(double degrees, const char* label) {
    if (status.ok() && !(std::fabs(degrees) < kPositionLimit)) {
      status = Status(Fault::kBadLayout, in.path(), 0,
                      "line " + std::to_string(line) + ": the " + label +
                          " lies 2^63 degrees or more from 0, where no position is defined");
    }
  }
};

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
  const char* start = text;
  while (IsSpace(*start)) ++start;
  const char* stop = NumberEnd(start);
  if (end) *end = const_cast<char*>(stop == start ? text : stop);
  if (stop == start) return 0;
  // Far beyond the range of long double the value is known without the
  // conversion, which would raise the overflow exception that a host program
  // may have unmasked.
  const long exponent = LeadingExponent(start, stop);
  const long double sign = *start == '-' ? -1.0L : 1.0L;
  if (exponent != LONG_MIN && exponent > kHugeExponent) {
    return sign * std::numeric_limits<long double>::infinity();
  }
  if (exponent == LONG_MIN || exponent < -kHugeExponent) return sign * 0.0L;
  return io::ParseLongDouble(std::string(start, stop).c_str(), nullptr);
}

Status ReadReferencePoint(io::TextReader& in, ReferencePoint* reference,
                          LayoutDiagnostics* diagnostics, io::LineCounter* lines) {
  std::string line;
  if (!in.ReadLine(&line)) {
    if (!in.status().ok()) return in.status();
    return Status(Fault::kEmptyLayout, in.path());
  }
  io::LineCounter own;
  if (!lines) lines = &own;
  lines->Next(line);
  if (diagnostics) diagnostics->Piece(line);
  const char* text = line.c_str();
  Reading read{in, lines->line(), Status::Ok()};
  // Field 0 holds the version ("V1.0") and is not used.
  std::string lat_degrees = GetField(text, 1);
  std::string lon_degrees = GetField(text, 3);
  Ext lat_sign = !lat_degrees.empty() && lat_degrees[0] == 'S' ? -1.0L : 1.0L;
  Ext lon_sign = !lon_degrees.empty() && lon_degrees[0] == 'W' ? -1.0L : 1.0L;

  double lat = AsDouble(read.NumberAfterLetter(lat_degrees, "latitude degrees"));
  lat = AsDouble(read.Number(GetField(text, 2), "latitude minutes") * Ext{kOneSixtieth} + Ext{lat});
  double lon = AsDouble(read.NumberAfterLetter(lon_degrees, "longitude degrees"));
  lon = AsDouble(read.Number(GetField(text, 4), "longitude minutes") * Ext{kOneSixtieth} + Ext{lon});

  reference->latitude = AsDouble(lat_sign * Ext{lat});
  reference->longitude = AsDouble(lon_sign * Ext{lon});
  read.Position(reference->latitude, "reference latitude");
  read.Position(reference->longitude, "reference longitude");
  if (!read.status.ok()) return read.status;
  if (diagnostics) diagnostics->ReferenceLine(text, *reference);
  return Status::Ok();
}

Status ReadLayoutObjects(io::TextReader& in, const ReferencePoint& reference,
                         std::vector<LayoutObject>* table, LayoutDiagnostics* diagnostics,
                         io::LineCounter* lines) {
  io::LineCounter own;
  if (!lines) {
    own.Next("\n");  // the first line, read before
    lines = &own;
  }
  double lon_scale = AsDouble(DegreesPerMeterLon(reference.latitude));
  std::string line;
  bool ended_short = false;
  while (table->size() < kMaxLayoutObjects && in.ReadLine(&line)) {
    lines->Next(line);
    if (diagnostics) diagnostics->Piece(line);
    const char* text = line.c_str();
    if (std::strlen(text) < kShortestObjectLine) {
      if (diagnostics) diagnostics->ShortLine(line, in);
      ended_short = true;
      break;
    }
    Reading read{in, lines->line(), Status::Ok()};
    LayoutObject object;
    object.name = ClipObjectName(GetField(text, 0));
    object.east = AsDouble(read.Number(GetField(text, 1), "east"));
    object.north = AsDouble(read.Number(GetField(text, 2), "north"));
    object.heading = AsDouble(read.Number(GetField(text, 3), "heading"));
    object.latitude =
        AsDouble(Ext{object.north} * Ext{kDegreesPerMeterLat} + Ext{reference.latitude});
    object.longitude = AsDouble(Ext{object.east} * Ext{lon_scale} + Ext{reference.longitude});
    read.Position(object.latitude, "object's latitude");
    read.Position(object.longitude, "object's longitude");
    if (!read.status.ok()) return read.status;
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
  io::LineCounter lines;
  Status s = ReadReferencePoint(in, reference, watch, &lines);
  if (s.ok() && table != nullptr) {
    const size_t before = table->size();
    s = ReadLayoutObjects(in, *reference, table, watch, &lines);
    if (s.ok() && watch) watch->EndOfObjects(table->size() - before);
  }
  return s;
}

}  // namespace kestav::geo
