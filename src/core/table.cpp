#include "core/table.hpp"

#include <algorithm>
#include <cctype>

namespace core {
namespace {
constexpr size_t kWrapAt = 30;

std::vector<std::string> splitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : text) {
    if (c == ' ') {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

// Short printable ASCII, the usual cell: one line, as wide as it is long.
bool plainShortCell(const std::string& text) {
  return text.size() <= kWrapAt && std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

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
          line = w;
        } else if (DisplayWidth(line) + 1 + DisplayWidth(w) <= kWrapAt) {
          line += " " + w;
        } else {
          lines.push_back(line);
          line = w;
        }
      }
      lines.push_back(line);
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

void appendCell(std::string& out, const std::string& s, size_t width, int align /* -1 left, 0 centre, 1 right */) {
  size_t w = DisplayWidth(s);
  size_t gap = width > w ? width - w : 0;
  size_t left = align < 0 ? 0 : align > 0 ? gap : gap / 2;
  out.append(left, ' ');
  out += s;
  out.append(gap - left, ' ');
}

std::string headerText(const std::string& h) {
  std::string out;
  for (char c : h) out += c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

size_t DisplayWidth(const std::string& text) {
  size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

bool LooksNumeric(const std::string& cell) {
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

std::string RenderTable(const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
  size_t cols = header.size();
  for (const auto& r : rows) cols = std::max(cols, r.size());
  std::vector<std::vector<std::string>> head(cols);
  std::vector<size_t> width(cols, 0);
  for (size_t c = 0; c < cols; ++c) {
    head[c] = wrapCell(c < header.size() ? headerText(header[c]) : "");
    for (const auto& l : head[c]) width[c] = std::max(width[c], DisplayWidth(l));
  }
  // Cells are wrapped twice (widths, then lines) rather than kept wrapped:
  // a long listing then costs its rows once, not twice.
  auto wrapRow = [&](const std::vector<std::string>& r) {
    std::vector<std::vector<std::string>> cells(cols);
    for (size_t c = 0; c < cols; ++c) cells[c] = wrapCell(c < r.size() ? r[c] : "");
    return cells;
  };
  for (const auto& r : rows) {
    if (std::all_of(r.begin(), r.end(), plainShortCell)) {
      for (size_t c = 0; c < r.size(); ++c) width[c] = std::max(width[c], r[c].size());
      continue;
    }
    auto cells = wrapRow(r);
    for (size_t c = 0; c < cols; ++c) {
      for (const auto& l : cells[c]) width[c] = std::max(width[c], DisplayWidth(l));
    }
  }

  std::string rule = "+";
  for (size_t c = 0; c < cols; ++c) rule += std::string(width[c] + 2, '-') + "+";
  rule += "\n";

  std::string out;
  out.reserve(rule.size() * (rows.size() + 4));
  static const std::string kNoText;
  auto emit = [&](const std::vector<std::vector<std::string>>& cells,
                  const std::vector<int>& align) {
    size_t height = 1;
    for (const auto& c : cells) height = std::max(height, c.size());
    for (size_t line = 0; line < height; ++line) {
      out += "|";
      for (size_t c = 0; c < cols; ++c) {
        const std::string& text = line < cells[c].size() ? cells[c][line] : kNoText;
        out += ' ';
        appendCell(out, text, width[c], align[c]);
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
    for (size_t c = 0; c < cols; ++c) align[c] = c < rows[r].size() && LooksNumeric(rows[r][c]) ? 1 : -1;
    if (rows[r].size() == cols && std::all_of(rows[r].begin(), rows[r].end(), plainShortCell)) {
      out += "|";
      for (size_t c = 0; c < cols; ++c) {
        out += ' ';
        appendCell(out, rows[r][c], width[c], align[c]);
        out += " |";
      }
      out += "\n";
      continue;
    }
    emit(wrapRow(rows[r]), align);
  }
  out += rule;
  return out;
}

}  // namespace core
