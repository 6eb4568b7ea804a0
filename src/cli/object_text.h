// How the verbs that print objects write them: positions as layout files
// do (hemisphere, whole degrees, minutes with four decimals, padded to two
// digits), headings with one decimal, rows in aligned columns.
#pragma once

#include <string>
#include <vector>

namespace kestav::cli {

std::string LatitudeText(double degrees);   // "N35 30.0000", "N52  9.9676"
std::string LongitudeText(double degrees);  // "E139 15.0000"
std::string HeadingText(double degrees);    // "-45.0"

// Prints rows in columns two blanks apart, each column right-aligned or
// padded; the last column is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows,
                const std::vector<bool>& right_aligned);

}  // namespace kestav::cli
