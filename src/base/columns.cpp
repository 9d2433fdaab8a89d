/*
 * Lays out rows as text in two passes, first making cells visible and finding each column's width,
 * then padding, since no cell can be placed before its column's widest is known.
 */
#include "base/columns.hpp"

#include <algorithm>

#include "base/peer_text.hpp"
#include "base/table.hpp"

namespace base {

std::string AlignColumns(const std::vector<std::vector<std::string>>& peerRows, size_t gap) {
  // Cells carry peer text: shown visibly, and measured as shown.
  std::vector<std::vector<std::string>> rows;
  rows.reserve(peerRows.size());
  for (const auto& row : peerRows) {
    rows.emplace_back();
    for (const auto& cell : row) rows.back().push_back(VisibleText(cell));
  }
  std::vector<size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(row[i]));
  }
  std::string out;
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      out += row[i];
      // Can't underflow: widths[i] is the maximum over these same cells. A short row's last cell
      // gets no padding.
      if (i + 1 < row.size()) out.append(widths[i] - DisplayWidth(row[i]) + gap, ' ');
    }
    out += '\n';
  }
  return out;
}

}  // namespace base
