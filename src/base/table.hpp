#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The rows of a table kept as one block of text: a long listing costs its
// text, not a string per cell. Rows may differ in length.
class TableRows {
 public:
  void Add(std::initializer_list<std::string_view> cells);
  // Room for `textBytes` of cell text and `cells` cells: reserved room that
  // is never written costs address space, not memory, and growing by copies
  // would hold the old and the new block at once.
  void Reserve(size_t textBytes, size_t cells);
  // A row cell by cell: Put each, then EndRow.
  void Put(std::string_view cell);
  void EndRow();
  void Clear();
  size_t size() const { return rowEnd_.size(); }
  size_t Cells(size_t row) const { return rowEnd_[row] - rowStart(row); }
  std::string_view Cell(size_t row, size_t column) const {
    size_t i = rowStart(row) + column;
    size_t from = i == 0 ? 0 : cellEnd_[i - 1];
    return std::string_view(text_).substr(from, cellEnd_[i] - from);
  }

 private:
  size_t rowStart(size_t row) const { return row == 0 ? 0 : rowEnd_[row - 1]; }
  // Offsets of 32 bits halve what a long listing keeps beside its text; a
  // table of more than 4 GiB of text is refused rather than wrapped.
  std::string text_;
  std::vector<uint32_t> cellEnd_;  // per cell: where its text ends in text_
  std::vector<uint32_t> rowEnd_;   // per row: one past its last cell in cellEnd_
};

// The text table of listing commands: ASCII rules, centred upper-case
// headers ("_" shown as a blank), numbers right-aligned, cells wider than
// 30 characters wrapped at blanks.
std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows);
// The same table handed to `out` in pieces as it is made.
void RenderTable(const std::vector<std::string>& header, const TableRows& rows,
                 const std::function<void(std::string_view)>& out);

// Whether a cell reads as a number: -1,234.5 or 12% and the like.
bool LooksNumeric(std::string_view cell);

// Width of UTF-8 text in terminal columns: East Asian wide characters take
// two, combining marks none.
size_t DisplayWidth(std::string_view text);

}  // namespace base
