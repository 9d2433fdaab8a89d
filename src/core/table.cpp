/*
 * Lays rows out as a bordered text table and measures text in terminal columns. RenderTable goes
 * over the rows twice, first to find the column widths and then to write the lines, which reach
 * the sink in pieces. Rows made only of short printable ASCII take a quick path without wrapping
 * or width lookups; the others pass through VisibleText, wrapCell and appendCell. Both passes must
 * treat a cell alike, or the second would write text that does not fit the width found by the
 * first.
 */
#include "core/table.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "core/peer_text.hpp"
#include "core/strings.hpp"

namespace core {
namespace {
constexpr size_t kWrapAt = 30;

// Runs of blanks give empty pieces in Split; with those erased, wrapped text has single blanks
// between its words.
std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words = Split(text, ' ');
  std::erase(words, "");
  return words;
}

// Short printable ASCII, the usual cell: one line, as wide as it is long.
bool plainShortCell(std::string_view text) {
  return text.size() <= kWrapAt && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Returns at least one line for any text, the empty one included. A part that fits keeps its
// blanks as they are; a wider one is cut into words, which are packed onto lines as long as they
// fit.
std::vector<std::string> wrapCell(const std::string& text) {
  if (plainShortCell(text)) return {text};
  std::vector<std::string> lines;
  size_t start = 0;
  // Explicit line breaks in a cell start new lines too.
  while (true) {
    size_t nl = text.find('\n', start);
    std::string part = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (DisplayWidth(part) <= kWrapAt) {
      lines.push_back(part);
    } else {
      std::string line;
      for (const auto& w : splitWords(part)) {
        if (line.empty()) {
          // A word wider than kWrapAt is not cut: it gets a line of its own and widens the column.
          line = w;
        } else if (DisplayWidth(line) + 1 + DisplayWidth(w) <= kWrapAt) {
          line += " " + w;
        } else {
          lines.push_back(line);
          line = w;
        }
      }
      // A part of more than 30 blanks has no words and ends here as one empty line.
      lines.push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

// `w` is the display width of `s`, already known.
void appendCell(std::string& out, std::string_view s, size_t w, size_t width,
                int align /* -1 left, 0 centre, 1 right */) {
  // An odd gap puts the extra blank on the right when centred: a gap of 5 gives 2 before and 3
  // after. Text wider than the column gets no padding.
  size_t gap = width > w ? width - w : 0;
  size_t left = align < 0 ? 0 : align > 0 ? gap : gap / 2;
  out.append(left, ' ');
  out += s;
  out.append(gap - left, ' ');
}

std::string headerText(const std::string& h) {
  std::string out;
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char c : h) out += c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

namespace {
struct CodeRange {
  char32_t first, last;
};

// Combining marks, joiners and variation selectors: no column of their own.
constexpr CodeRange kZeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0E31, 0x0E31},
    {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D}, {0x3099, 0x309A}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0xE0100, 0xE01EF},
};

// East Asian wide and full-width characters and emoji: two columns.
constexpr CodeRange kDoubleWidth[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
};

template <size_t N>
bool inRanges(char32_t cp, const CodeRange (&ranges)[N]) {
  for (const auto& r : ranges) {
    if (cp >= r.first && cp <= r.last) return true;
  }
  return false;
}
}  // namespace

size_t DisplayWidth(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The top bits of the first byte give the length: 110 for two bytes, 1110 for three, 11110 for
    // four.
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    // A sequence cut off by the end of the text also goes this way, so the loop below cannot read
    // past the end.
    if (len == 1 || i + len > text.size()) {
      // ASCII, or a byte that starts no valid sequence: one column (a stray
      // continuation byte none, as before).
      if ((c & 0xC0) != 0x80) ++n;
      ++i;
      continue;
    }
    // The mask drops the length bits. E4 BD A0 has length 3 and mask 0x0F: 0x4, then 0x13D, then
    // 0x4F60, which lies in a wide range and counts two columns.
    char32_t cp = c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    // Has to come before the wide test: marks such as U+302A and U+3099 also lie inside ranges of
    // kDoubleWidth and would count two.
    if (inRanges(cp, kZeroWidth)) continue;
    n += inRanges(cp, kDoubleWidth) ? 2 : 1;
  }
  return n;
}

// Reads an optional minus, digits with commas, a fraction and a percent sign; anything left over
// makes the cell text. Commas are not checked for groups of three, so "1,2" passes, while ",5",
// "5,", ".5" and "5." do not.
bool LooksNumeric(std::string_view cell) {
  size_t i = 0, n = cell.size();
  if (i < n && cell[i] == '-') ++i;
  size_t digits = 0;
  bool comma = false;
  while (i < n && (std::isdigit(static_cast<unsigned char>(cell[i])) || cell[i] == ',')) {
    if (cell[i] == ',') {
      if (digits == 0) return false;
      comma = true;
    } else {
      ++digits;
    }
    ++i;
  }
  if (digits == 0 || (comma && cell[i - 1] == ',')) return false;
  if (i < n && cell[i] == '.') {
    ++i;
    size_t frac = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(cell[i]))) ++i, ++frac;
    if (frac == 0) return false;
  }
  if (i < n && cell[i] == '%') ++i;
  return i == n;
}

void TableRows::Put(std::string_view cell) {
  // Written as a subtraction so the sum cannot overflow. The limit on cells also keeps the cast in
  // EndRow within 32 bits.
  if (cell.size() > UINT32_MAX - text_.size() || cellEnd_.size() == UINT32_MAX) {
    throw std::length_error("a table of more than 4 GiB of text or 4 G cells");
  }
  text_.append(cell);
  cellEnd_.push_back(static_cast<uint32_t>(text_.size()));
}

// A row without cells repeats the end of the row before it: two cells, then an empty row, give 2
// and 2, and Cells returns 0 for the second.
void TableRows::EndRow() { rowEnd_.push_back(static_cast<uint32_t>(cellEnd_.size())); }

void TableRows::Add(std::initializer_list<std::string_view> cells) {
  for (std::string_view c : cells) Put(c);
  EndRow();
}

void TableRows::Reserve(size_t textBytes, size_t cells) {
  text_.reserve(textBytes);
  cellEnd_.reserve(cells);
}

// The three go together, since the offsets of one point into another.
void TableRows::Clear() {
  text_.clear();
  cellEnd_.clear();
  rowEnd_.clear();
}

namespace {
// Pieces handed on while a long table is made: its text is never held whole.
constexpr size_t kTablePieceBytes = size_t{1} << 16;
}  // namespace

// The view given to `sink` points into a buffer that is reused afterwards, so the sink must copy
// what it wants to keep. It is called at least once, even without rows, and the last call brings
// the closing rule.
void RenderTable(const std::vector<std::string>& header, const TableRows& rows,
                 const std::function<void(std::string_view)>& sink) {
  size_t cols = header.size();
  // Rows may be longer than the header; missing headers and missing cells are shown blank.
  for (size_t r = 0; r < rows.size(); ++r) cols = std::max(cols, rows.Cells(r));
  std::vector<std::vector<std::string>> head(cols);
  std::vector<size_t> width(cols, 0);
  for (size_t c = 0; c < cols; ++c) {
    head[c] = wrapCell(c < header.size() ? VisibleText(headerText(header[c])) : "");
    for (const auto& l : head[c]) width[c] = std::max(width[c], DisplayWidth(l));
  }
  // Cells are wrapped twice (widths, then lines) rather than kept wrapped:
  // a long listing then costs its rows once, not twice.
  auto wrapRow = [&](size_t r) {
    std::vector<std::vector<std::string>> cells(cols);
    for (size_t c = 0; c < cols; ++c) cells[c] = wrapCell(c < rows.Cells(r) ? VisibleText(rows.Cell(r, c)) : "");
    return cells;
  };
  // Most rows are plain short cells: as wide as long, one line each.
  std::vector<bool> plain(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t n = rows.Cells(r);
    bool p = true;
    for (size_t c = 0; c < n && p; ++c) p = plainShortCell(rows.Cell(r, c));
    plain[r] = p;
    if (p) {
      // For plain cells the byte count is the display width, so nothing is decoded or wrapped.
      for (size_t c = 0; c < n; ++c) width[c] = std::max(width[c], rows.Cell(r, c).size());
      continue;
    }
    auto cells = wrapRow(r);
    for (size_t c = 0; c < cols; ++c) {
      for (const auto& l : cells[c]) width[c] = std::max(width[c], DisplayWidth(l));
    }
  }

  std::string rule = "+";
  // Two dashes more than the width, for the blank on either side of the text: widths 3 and 5 give
  // "+-----+-------+".
  for (size_t c = 0; c < cols; ++c) rule += std::string(width[c] + 2, '-') + "+";
  rule += "\n";

  std::string blank = "|";
  std::vector<size_t> cellAt(cols);
  for (size_t c = 0; c < cols; ++c) {
    blank += ' ';
    // Where the cell's text begins in the line: with widths 3 and 5 these are 2 and 8.
    cellAt[c] = blank.size();
    blank.append(width[c], ' ');
    blank += " |";
  }
  blank += "\n";

  std::string out;
  // The 4 stands for three rules and one header line. Long tables are capped at one piece plus
  // some lines, because handOn looks at the size only after a whole row.
  out.reserve(std::min(rule.size() * (rows.size() + 4), kTablePieceBytes + 4 * rule.size()));
  auto handOn = [&] {
    if (out.size() < kTablePieceBytes) return;
    sink(out);
    out.clear();
  };
  auto emit = [&](const std::vector<std::vector<std::string>>& cells,
                  const std::vector<int>& align) {
    // The cell with the most lines sets the height; the others are filled up with blank lines.
    size_t height = 1;
    for (const auto& c : cells) height = std::max(height, c.size());
    for (size_t line = 0; line < height; ++line) {
      out += "|";
      for (size_t c = 0; c < cols; ++c) {
        std::string_view text = line < cells[c].size() ? std::string_view(cells[c][line]) : std::string_view();
        out += ' ';
        appendCell(out, text, DisplayWidth(text), width[c], align[c]);
        out += " |";
      }
      out += "\n";
    }
  };

  out += rule;
  emit(head, std::vector<int>(cols, 0));
  out += rule;
  std::vector<int> align(cols);
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t n = rows.Cells(r);
    // Decided per cell, not per column: a word among numbers stays on the left.
    for (size_t c = 0; c < cols; ++c) align[c] = c < n && LooksNumeric(rows.Cell(r, c)) ? 1 : -1;
    // Short rows must not come this way, because Cell with a column past the row's end would read
    // into the next row.
    if (n == cols && plain[r]) {
      // As wide as long and no wider than its column: copied into a blank line.
      const size_t at = out.size();
      out += blank;
      // Taken after the append, which may move the buffer.
      char* line = out.data() + at;
      for (size_t c = 0; c < cols; ++c) {
        std::string_view cell = rows.Cell(r, c);
        size_t left = align[c] > 0 ? width[c] - cell.size() : 0;
        std::memcpy(line + cellAt[c] + left, cell.data(), cell.size());
      }
    } else {
      emit(wrapRow(r), align);
    }
    handOn();
  }
  out += rule;
  sink(out);
}

// Copies the rows into a TableRows and joins the pieces, so both forms give the same text.
std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
  TableRows kept;
  for (const auto& r : rows) {
    for (const auto& cell : r) kept.Put(cell);
    kept.EndRow();
  }
  std::string text;
  RenderTable(header, kept, [&](std::string_view piece) { text.append(piece); });
  return text;
}

}  // namespace core
