/*
 * Turns a layout reading into line findings. Each hook compares a line's text with the values the
 * reader took from it and adds a finding where they part: a field that is not a whole number, a
 * coordinate out of range, a missing or over-long name, or a line that the length limit splits.
 * Piece must see each line before the other hooks, since it sets line_, the number they report
 * against. ShortLine and TableFull read the rest of the file to count what was left unread, so
 * nothing is read after them.
 */
#include "geo/layout_diagnostics.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "geo/layout_file.h"
#include "geo/meridian.h"
#include "platform/display_text.h"

namespace kestav::geo {

namespace {

// A value as people read it: up to ten significant digits, no locale.
std::string Show(double value) {
  // Thirty-two characters hold ten significant digits with a sign, a point and an exponent.
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 10).ptr;
  return std::string(text, end);
}

bool Blank(const std::string& piece) {
  // An empty piece counts as blank, since nothing is found in it.
  return piece.find_first_not_of(" \t\n") == std::string::npos;
}

// Whether a text is one number and nothing else.
bool WholeNumber(const char* text) {
  char* end = nullptr;
  ParseNumber(text, &end);
  // `end` stays at `text` when no number starts there, and it must reach the terminator, so "12x"
  // and "12 " both fail.
  return end != text && *end == '\0';
}

// "" when field `field` of the line is a number as a whole, else what is wrong.
std::string NumberProblem(const char* line, int field, const char* label) {
  const std::string text = GetField(line, field);
  if (text.empty()) return std::string("no ") + label;
  char* end = nullptr;
  ParseNumber(text.c_str(), &end);
  if (end != text.c_str() && *end == '\0') return {};
  // " as a whole" is added only when a number starts the field but other text follows, as in
  // "12x".
  return std::string(label) + " '" + Shortened(text) + "' is not a number" +
         (end == text.c_str() ? "" : " as a whole");
}

// "" when the field is a hemisphere letter followed by a number.
std::string HemisphereProblem(const char* line, int field, const char* label,
                              const char* letters) {
  const std::string text = GetField(line, field);
  if (text.empty()) return std::string("no ") + label;
  const bool lettered = text[0] == letters[0] || text[0] == letters[1];
  // A lone letter fails, because WholeNumber finds no number after it.
  if (lettered && WholeNumber(text.c_str() + 1)) return {};
  return std::string(label) + " '" + Shortened(text) + "' is not " + letters[0] + " or " +
         letters[1] + " followed by degrees";
}

}  // namespace

void LayoutDiagnostics::Piece(const std::string& piece) {
  const bool goes_on = lines_.Next(piece);
  line_ = lines_.line();
  // Checking split_reported_ keeps this to one finding for a line, however many pieces it is split
  // into.
  if (goes_on && split_reported_ != line_) {
    Add(line_, "longer than 254 characters; the rest is read as a line of its own");
    split_reported_ = line_;
  }
}

void LayoutDiagnostics::ReferenceLine(const char* text, const ReferencePoint& reference) {
  std::string problems;
  for (const std::string& problem :
       {HemisphereProblem(text, 1, "latitude", "NS"), NumberProblem(text, 2, "latitude minutes"),
        HemisphereProblem(text, 3, "longitude", "EW"),
        NumberProblem(text, 4, "longitude minutes")}) {
    if (problem.empty()) continue;
    problems += (problems.empty() ? "" : "; ") + problem;
  }
  if (!problems.empty()) {
    // The finding shows the values actually taken, so the reader sees what the failed parse turned
    // into.
    Add(line_, "the reference point does not parse (" + problems + "); read as " +
                   Show(reference.latitude) + ", " + Show(reference.longitude));
  }
  // Latitude gets a hard range test; longitude goes through its own check, which only warns.
  Coordinate("reference latitude", reference.latitude, 90);
  Longitude("reference longitude", reference.longitude);
}

void LayoutDiagnostics::ObjectLine(const char* text, const LayoutObject& object) {
  const size_t name_length = GetField(text, 0).size();
  if (name_length == 0) {
    Add(line_, "no name; a gob's readers stop at a nameless object, so it and every "
               "object after it are lost from the gob");
  } else if (name_length > kMaxObjectName) {
    Add(line_, "name of " + std::to_string(name_length) + " characters; cut to its first " +
                   std::to_string(kMaxObjectName));
  }
  // Each offset or heading that is not a whole number is reported along with the value it was read
  // as.
  Number(text, 1, "east offset");
  Number(text, 2, "north offset");
  Number(text, 3, "heading");
  Coordinate("latitude", object.latitude, 90);
  Longitude("longitude", object.longitude);
}

void LayoutDiagnostics::Number(const char* text, int field, const char* label) {
  std::string problem = NumberProblem(text, field, label);
  if (problem.empty()) return;
  // ParseNumber takes the leading number, or 0 when there is none, so "abc" is shown as read as 0.
  const double value = ParseNumber(GetField(text, field).c_str());
  Add(line_, problem + "; read as " + Show(value));
}

void LayoutDiagnostics::Coordinate(const char* label, double value, double limit) {
  // A NaN fails the <= test, so it is reported as out of range too.
  if (std::fabs(value) <= limit) return;
  Add(line_, std::string(label) + " " + Show(value) + " is outside -" + Show(limit) + " to " +
                 Show(limit));
}

// Gobs store every longitude as an angle, so one past the meridian comes
// back wrapped, where the writer of a layout near 180 degrees meant it.
void LayoutDiagnostics::Longitude(const char* label, double value) {
  if (std::fabs(value) <= 180) return;
  // The trailing true marks this as a warning only, since the wrapped value is still a position.
  Add(line_,
      std::string(label) + " " + Show(value) + " lies past the 180th meridian; a gob stores it as " +
          Show(WrapLongitude(value)),
      true);
}

void LayoutDiagnostics::ShortLine(const std::string& piece, io::TextReader& in) {
  const int at = line_;
  // With objects_only false, every non-blank line left is counted, whatever its length.
  const int rest = RemainingLines(in, false);
  const std::string after = rest == 1 ? "the line after it" : "the " + std::to_string(rest) +
                                                                  " lines after it";
  // A non-blank short line is itself lost; a blank one matters only when lines with something
  // follow. Example: a piece "ab" with rest 2 gives "it and the 2 lines after it are not read".
  if (!Blank(piece)) {
    Add(at, "a line of fewer than 8 characters ends the objects; it" +
                (rest ? " and " + after + " are" : std::string(" is")) + " not read");
  } else if (rest > 0) {
    Add(at, "a blank line ends the objects; " + after + (rest == 1 ? " is" : " are") +
                " not read");
  }
}

void LayoutDiagnostics::TableFull(io::TextReader& in) {
  const int at = lines_.next_line();
  // With objects_only true, lines are counted up to the first short one, which are the lines the
  // reader would have taken as objects.
  const int dropped = RemainingLines(in, true);
  if (dropped == 0) return;
  // dropped_ keeps EndOfObjects from calling the layout empty when a table already full from
  // earlier files took none of this file's objects.
  dropped_ = true;
  // Example: with dropped 3, the message reads "this one and the 2 after it are dropped".
  Add(at, "a layout holds at most " + std::to_string(kMaxLayoutObjects) + " objects; this one" +
              (dropped > 1 ? " and the " + std::to_string(dropped - 1) + " after it are"
                           : std::string(" is")) +
              " dropped");
}

void LayoutDiagnostics::EndOfObjects(size_t added) {
  // `added` counts only this file's objects, not those already in the table.
  if (added == 0 && !dropped_) Add(0, "the layout holds no objects");
}

int LayoutDiagnostics::RemainingLines(io::TextReader& in, bool objects_only) {
  int count = 0;
  std::string piece;
  while (in.ReadLine(&piece)) {
    if (objects_only) {
      // strlen, not size, is used so that a piece holding a NUL is measured up to it, the same
      // test the reader applies to end the objects.
      if (std::strlen(piece.c_str()) < kShortestObjectLine) break;
      ++count;
    } else if (!Blank(piece)) {
      ++count;
    }
  }
  return count;
}

}  // namespace kestav::geo
