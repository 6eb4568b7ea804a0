/*
 * Prints rows as text columns. The first pass finds each column's widest cell by display width,
 * and the second pads each cell to that width. Cells go left or right as right_aligned says, with
 * two blanks between columns and no padding after a left-aligned last cell. right_aligned sets the
 * number of columns, so no row may have more cells than it.
 */
#include "cli/object_text.h"

#include <algorithm>

#include "cli/standard_output.h"
#include "platform/display_text.h"

namespace kestav::cli {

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
