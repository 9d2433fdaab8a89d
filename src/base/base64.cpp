/*
 * Converts between bytes and base64 text in units of four characters for three bytes, with one
 * digit lookup behind both decoders. The lenient decoder skips line breaks and ends quietly at a
 * quantum it can't use. The strict one accepts no line breaks and answers with the offset of the
 * offending input. No state is kept between calls.
 */
#include "base/base64.hpp"

#include <array>

namespace base {
namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for anything outside the alphabet, '=' included, so a decoder must deal with valid
// padding before calling this.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Base64Decode(std::string_view text) {
  std::string out;
  size_t i = 0;
  // Whole quanta of four characters; a malformed or cut-off quantum adds
  // nothing and ends the decoding.
  while (i < text.size()) {
    std::array<int, 4> v{};
    int n = 0;
    int pad = 0;
    bool bad = false;
    // A line break undoes its own ++n, so breaks may fall between the digits of a quantum without
    // using up a slot.
    for (; n < 4 && i < text.size(); ++n, ++i) {
      char c = text[i];
      if (c == '\r' || c == '\n') {  // line breaks are skipped
        --n;
        continue;
      }
      if (c == '=') {
        if (n < 2) { bad = true; break; }
        pad = 4 - n;
        // Every remaining character of the quantum must be '='.
        size_t need = static_cast<size_t>(pad);
        size_t j = i;
        while (need > 0 && j < text.size() && text[j] == '=') { ++j; --need; }
        if (need > 0) { bad = true; break; }
        i = j;
        break;
      }
      v[n] = sextet(c);
      if (v[n] < 0) { bad = true; break; }
    }
    // A bad or cut-off quantum counts as 0 digits, so "Zm9vYm!x" yields just "foo". Two digits
    // make one byte: "Zg==" has 25 and 32, giving 25<<2 | 32>>4 = 102, 'f'.
    int have = bad ? 0 : (pad ? 4 - pad : (n == 4 ? 4 : 0));
    if (have >= 2) out += static_cast<char>((v[0] << 2) | (v[1] >> 4));
    if (have >= 3) out += static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2));
    if (have >= 4) out += static_cast<char>(((v[2] & 3) << 6) | v[3]);
    if (bad || pad || have < 4) break;
  }
  return out;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the unsigned char casts, bytes from 0x80 up could sign-extend and overwrite their
    // neighbours' bits.
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace base

namespace base {

std::string Base64DecodeStrict(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  auto illegal = [](size_t at) { return "illegal base64 data at input byte " + std::to_string(at); };
  size_t i = 0;
  while (i < text.size()) {
    // A single leftover character is reported at its own offset, two or three at the end of the
    // text: "Zm9vY" gives 4, "Zm9vYm" gives 6.
    if (text.size() - i < 4) return illegal(text.size() - i == 1 ? i : text.size());
    int v[4] = {0, 0, 0, 0};
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=' && k >= 2) {
        // Padding ends the input: the rest of the quantum must be '=' too.
        for (int m = k; m < 4; ++m) {
          if (text[i + m] != '=') return illegal(i + m);
        }
        pad = 4 - k;
        // Padding must close the text, so "Zg==Zg==" is refused at byte 4.
        if (i + 4 != text.size()) return illegal(i + 4);
        break;
      }
      v[k] = sextet(c);
      if (v[k] < 0) return illegal(i + k);
    }
    out += static_cast<char>((v[0] << 2) | (v[1] >> 4));
    if (pad < 2) out += static_cast<char>(((v[1] & 15) << 4) | (v[2] >> 2));
    if (pad < 1) out += static_cast<char>(((v[2] & 3) << 6) | v[3]);
    i += 4;
  }
  return "";
}

}  // namespace base
