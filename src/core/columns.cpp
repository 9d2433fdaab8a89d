/*
 * Lays out rows in two passes, measuring each column's widest cell before padding, so rows may
 * differ in length.
 */
#include "core/columns.hpp"

#include <algorithm>

#include "core/table.hpp"

namespace core {

std::string AlignColumns(const std::vector<std::vector<std::string>>& rows, size_t gap) {
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      out += row[i];
      // Never negative, since widths[i] is the maximum over these same rows.
      if (i + 1 < row.size()) out.append(widths[i] - DisplayWidth(row[i]) + gap, ' ');
    }
    out += '\n';
  }
  return out;
}

}  // namespace core
