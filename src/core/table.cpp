#include "core/table.hpp"

#include <algorithm>
#include <cctype>

#include "core/peer_text.hpp"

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

std::vector<std::string> wrapCell(const std::string& text) {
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

std::string pad(const std::string& s, size_t width, int align /* -1 left, 0 centre, 1 right */) {
  size_t w = DisplayWidth(s);
  size_t gap = width > w ? width - w : 0;
  size_t left = align < 0 ? 0 : align > 0 ? gap : gap / 2;
  return std::string(left, ' ') + s + std::string(gap - left, ' ');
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
    head[c] = wrapCell(c < header.size() ? VisibleText(headerText(header[c])) : "");
    for (const auto& l : head[c]) width[c] = std::max(width[c], DisplayWidth(l));
  }
  std::vector<std::vector<std::vector<std::string>>> body;
  for (const auto& r : rows) {
    std::vector<std::vector<std::string>> cells(cols);
    for (size_t c = 0; c < cols; ++c) {
      cells[c] = wrapCell(c < r.size() ? VisibleText(r[c]) : "");
      for (const auto& l : cells[c]) width[c] = std::max(width[c], DisplayWidth(l));
    }
    body.push_back(std::move(cells));
  }

  std::string rule = "+";
  for (size_t c = 0; c < cols; ++c) rule += std::string(width[c] + 2, '-') + "+";
  rule += "\n";

  auto emit = [&](const std::vector<std::vector<std::string>>& cells,
                  const std::vector<int>& align) {
    size_t height = 1;
    for (const auto& c : cells) height = std::max(height, c.size());
    std::string out;
    for (size_t line = 0; line < height; ++line) {
      out += "|";
      for (size_t c = 0; c < cols; ++c) {
        const std::string& text = line < cells[c].size() ? cells[c][line] : std::string();
        out += ' ';
        out += pad(text, width[c], align[c]);
        out += " |";
      }
      out += "\n";
    }
    return out;
  };

  std::string out = rule;
  out += emit(head, std::vector<int>(cols, 0));
  out += rule;
  for (size_t r = 0; r < body.size(); ++r) {
    std::vector<int> align(cols, -1);
    for (size_t c = 0; c < cols; ++c) {
      if (c < rows[r].size() && LooksNumeric(rows[r][c])) align[c] = 1;
    }
    out += emit(body[r], align);
  }
  out += rule;
  return out;
}

}  // namespace core
