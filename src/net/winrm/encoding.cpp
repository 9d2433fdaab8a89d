#include "net/winrm/encoding.hpp"

#include <cstdint>

#include "base/base64.hpp"
#include "base/strings.hpp"

namespace net::winrm {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Next code point of UTF-8 text at `i` (advanced past it).
char32_t nextCodePoint(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  // The leading bits give the length, and 0 marks a byte that cannot start a character. E2 80 99
  // starts with 1110, so it has 3 bytes: 2, then 2 << 6 = 0x80, then (0x80 << 6) | 0x19 = U+2019.
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return kReplacement;
  }
  char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (int k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      // Only the first byte is given up, so good text after a broken sequence survives: E2 41 42
      // gives U+FFFD, "A", "B".
      ++i;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Smallest code point allowed per length, indexed by `len`. It rejects overlong forms: C0 80
  // decodes to 0, below 0x80.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  i += len;
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void putUnit(std::string& out, uint16_t u) {
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

}  // namespace

std::string Utf16LE(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    char32_t cp = nextCodePoint(text, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600: the upper bits 0x3D give D83D, the lower ten 0x200 give DE00.
      cp -= 0x10000;
      putUnit(out, static_cast<uint16_t>(0xD800 | (cp >> 10)));
      putUnit(out, static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      putUnit(out, static_cast<uint16_t>(cp));
    }
  }
  return out;
}

std::string EncodedCommandLine(std::string_view prefix, std::string_view script) {
  return std::string(prefix) + base::Base64Encode(Utf16LE(script));
}

std::string Utf16LEToUtf8(std::string_view bytes) {
  std::string out;
  auto unit = [&](size_t k) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[k]) |
                                 (static_cast<unsigned char>(bytes[k + 1]) << 8));
  };
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    uint16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      uint16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        base::AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    base::AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  if (i < bytes.size()) base::AppendUtf8(out, kReplacement);
  return out;
}

std::string PsLiteral(std::string_view text) {
  std::string out = "'";
  for (size_t i = 0; i < text.size(); ++i) {
    // `n` is the byte length of a quote character, or 0 for any other byte. "it's" becomes
    // 'it''s', and U+2019 is doubled as its three bytes.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // U+2018..U+201B are E2 80 98..9B in UTF-8.
    size_t n = c == '\'' ? 1
               : (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                  static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B)
                   ? 3
                   : 0;
    if (n == 0) {
      out += static_cast<char>(c);
      continue;
    }
    out.append(text.substr(i, n));
    out.append(text.substr(i, n));
    i += n - 1;
  }
  return out + "'";
}

}  // namespace net::winrm
