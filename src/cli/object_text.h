// How the verbs that print objects write them: rows in aligned columns
// (positions and headings as geo/degrees_text.h writes them).
#pragma once

#include <string>
#include <vector>

namespace kestav::cli {

// Prints rows in columns two blanks apart, each column right-aligned or
// padded; the last column is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows,
                const std::vector<bool>& right_aligned);

}  // namespace kestav::cli
