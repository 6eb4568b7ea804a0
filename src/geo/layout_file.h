// Layout files: the editable text form of a gob's objects.
//
//   V1.0,N35 30.0000,E139 15.0000      reference point: letter, degrees, minutes
//   mast,0.0,0.0,-45.0                 name, metres east, metres north, heading
//
// Fields are separated by commas and blanks alike. The objects end at the
// end of the file, at the first line shorter than 8 characters (its line end
// counted as one) or with the 500th object; nothing after that is read.
#pragma once

#include <string>
#include <vector>

#include "geo/layout_diagnostics.h"
#include "geo/layout_object.h"
#include "platform/status.h"
#include "platform/text_file.h"

namespace kestav::geo {

// Lines shorter than this (line end included) end the objects.
inline constexpr size_t kShortestObjectLine = 8;

// Field n (from 0) of a line: the text after the n-th ',' or ' ' up to the
// next ',', ' ', CR, LF or the end of the line; empty when the line has fewer
// separators. Two separators in a row enclose an empty field; a tab is text.
std::string GetField(const char* line, int n);

// The decimal number a text starts with: white space, an optional sign,
// digits with an optional decimal point, an optional exponent, read in
// extended precision whatever the locale; 0 when there is none. "nan",
// "inf" and hexadecimal are no numbers here ("0x10" reads as 0). `end`, when
// given, receives where the number ends (text itself when there is none).
long double ParseNumber(const char* text, char** end = nullptr);

// Reads the first line. Only an uppercase 'S' or 'W' makes a hemisphere
// negative; the degrees start at the second character of their field,
// whatever the first one is. Fails with kEmptyLayout when there is no line.
//
// Both readers refuse (kBadLayout, naming the line) a number too large for a
// double, and a position at kPositionLimit degrees or beyond, which has no
// encoding: nothing infinite reaches a gob, layout or mission.
//
// With `diagnostics` the readers also report what the rules take silently;
// the values read stay the same. `lines` counts the file's lines across
// both readers (each counts on its own without it).
Status ReadReferencePoint(io::TextReader& in, ReferencePoint* reference,
                          LayoutDiagnostics* diagnostics = nullptr,
                          io::LineCounter* lines = nullptr);

// Appends the objects of the following lines until the table holds
// kMaxLayoutObjects. Every object is placed with the longitude scale of the
// reference latitude. With `diagnostics`, the lines after the stopping point
// are read as well, to say what was left out.
Status ReadLayoutObjects(io::TextReader& in, const ReferencePoint& reference,
                         std::vector<LayoutObject>* table,
                         LayoutDiagnostics* diagnostics = nullptr,
                         io::LineCounter* lines = nullptr);

// Opens a layout, reads its reference point and, when table is not null,
// appends its objects; the file is closed again before this returns. With
// `findings`, every place where the rules read something other than the
// file seems to say is appended there, with its line.
Status ReadLayoutFile(const std::string& path, ReferencePoint* reference,
                      std::vector<LayoutObject>* table,
                      std::vector<LineFinding>* findings = nullptr);
// The same from a reader just opened (or bytes in memory).
Status ReadLayout(io::TextReader& in, ReferencePoint* reference, std::vector<LayoutObject>* table,
                  std::vector<LineFinding>* findings = nullptr);

}  // namespace kestav::geo
