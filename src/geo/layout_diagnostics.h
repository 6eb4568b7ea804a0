// The diagnostic side of layout reading: where the reading rules take
// something other than what the file seems to say, without a word. The
// reader calls these hooks as it goes; they only look, so the values read
// are those of the ordinary reading.
#pragma once

#include <string>
#include <vector>

#include "geo/layout_object.h"
#include "platform/text_file.h"

namespace kestav::geo {

using io::LineFinding;

class LayoutDiagnostics {
 public:
  explicit LayoutDiagnostics(std::vector<LineFinding>* findings) : findings_(findings) {}

  // Every piece the reader took as a line, in order: counts the file's lines
  // and notes a line that the length limit splits.
  void Piece(const std::string& piece);
  void ReferenceLine(const char* text, const ReferencePoint& reference);
  void ObjectLine(const char* text, const LayoutObject& object);
  // The objects ended at a short line; reads on to say what was not read.
  void ShortLine(const std::string& piece, io::TextReader& in);
  // The table is full; reads on to say which objects were dropped.
  void TableFull(io::TextReader& in);
  // The end of this file's objects, `added` of them.
  void EndOfObjects(size_t added);

 private:
  void Add(int line, std::string text, bool warning_only = false) {
    findings_->push_back({line, std::move(text), warning_only});
  }
  void Number(const char* text, int field, const char* label);
  void Coordinate(const char* label, double value, double limit);
  void Longitude(const char* label, double value);
  // Reads the rest of the file: the lines that hold something, or with
  // objects_only the lines up to a short one.
  int RemainingLines(io::TextReader& in, bool objects_only);

  std::vector<LineFinding>* findings_;
  io::LineCounter lines_;
  int line_ = 0;            // the line of the last piece
  int split_reported_ = 0;  // the last line reported as split
  bool dropped_ = false;    // objects were dropped for a full table
};

}  // namespace kestav::geo
