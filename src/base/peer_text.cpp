#include "base/peer_text.hpp"

#include <cstdint>
#include <cstring>

namespace base {
namespace {

bool isC0orDel(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Length of the well-formed UTF-8 sequence of two or more bytes at i, else 0.
size_t utf8SeqAt(std::string_view t, size_t i) {
  unsigned char c = static_cast<unsigned char>(t[i]);
  size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > t.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(t[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// The C1 control (0x80-0x9F) at i, as a UTF-8 sequence or a stray byte;
// sets its length, else returns -1.
int c1At(std::string_view t, size_t i, size_t& len) {
  unsigned char c = static_cast<unsigned char>(t[i]);
  if (c == 0xC2 && utf8SeqAt(t, i) == 2) {
    unsigned char d = static_cast<unsigned char>(t[i + 1]);
    len = 2;
    return d <= 0x9F ? d : -1;
  }
  len = 1;
  return c >= 0x80 && c <= 0x9F ? c : -1;
}

}  // namespace

bool HasControlChars(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (isC0orDel(static_cast<unsigned char>(text[i]))) return true;
    size_t len = 1;
    if (c1At(text, i, len) >= 0) return true;
    if (size_t n = utf8SeqAt(text, i); n > 1) i += n - 1;
  }
  return false;
}

std::string VisibleText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (c == '\t' || c == '\n') {
      out += static_cast<char>(c);
    } else if (isC0orDel(c)) {
      out += '^';
      out += static_cast<char>(c == 0x7F ? '?' : c + 0x40);
    } else if (int c1 = c1At(text, i, len); c1 >= 0) {
      out += "M-^";
      out += static_cast<char>(c1 - 0x80 + 0x40);
      i += len - 1;
    } else if (size_t n = utf8SeqAt(text, i); n > 1) {
      out.append(text.substr(i, n));
      i += n - 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

// The DEL or C1 control at i as its \u escape, its length in `len`; false
// for anything else.
bool jsonControlAt(std::string_view t, size_t i, size_t& len, std::string& escape) {
  static constexpr char kHex[] = "0123456789abcdef";
  unsigned char c = static_cast<unsigned char>(t[i]);
  int code = c == 0x7F ? 0x7F : -1;
  len = 1;
  if (code < 0) code = c1At(t, i, len);
  if (code < 0) return false;
  escape = "\\u00";
  escape += kHex[code >> 4];
  escape += kHex[code & 15];
  return true;
}

}  // namespace

std::string VisibleJson(std::string json) {
  std::string_view t(json);
  std::string out, escape;
  size_t copied = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    // Answers are mostly ASCII below DEL: eight such bytes are passed at once
    // (a byte from 0x7F up sets its top bit in w or w + 0x01..01).
    while (i + 8 <= t.size()) {
      uint64_t w;
      std::memcpy(&w, t.data() + i, 8);
      if (((w | (w + 0x0101010101010101ULL)) & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= t.size()) break;
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x7F) continue;  // the usual byte: nothing to look at
    size_t len = 1;
    if (jsonControlAt(t, i, len, escape)) {
      out.append(t.substr(copied, i - copied));
      out += escape;
      copied = i + len;
    } else if (size_t n = utf8SeqAt(t, i); n > 1) {
      len = n;
    }
    i += len - 1;
  }
  if (copied == 0) return json;
  out.append(t.substr(copied));
  return out;
}

}  // namespace base
