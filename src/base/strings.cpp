/*
 * Byte-level text helpers that know nothing of the locale: case folding, trimming, splitting,
 * percent-encoding and UTF-8 output. The encoder looks each byte up in one of three tables built
 * at compile time, so the choice of what to keep is made once per call and not per byte.
 */
#include "base/strings.hpp"

#include <array>

namespace base {

std::string Lower(std::string s) {
  for (auto& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace base

namespace base {

std::string Trim(std::string_view s, std::string_view chars) {
  size_t first = s.find_first_not_of(chars);
  // Nothing but trimmed bytes, or empty input: without this return, substr would be given npos as
  // its start and throw.
  if (first == std::string_view::npos) return {};
  return std::string(s.substr(first, s.find_last_not_of(chars) - first + 1));
}

void TrimSpaceInPlace(std::string& s) {
  const size_t last = s.find_last_not_of(kAsciiSpace);
  // The tail goes first, so the erase at the front has fewer bytes to move. For all-blank text
  // this clears the string, and the erase below then works on an empty one.
  s.erase(last == std::string::npos ? 0 : last + 1);
  s.erase(0, s.find_first_not_of(kAsciiSpace));
}

std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  for (size_t start = 0;;) {
    size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      // After a trailing separator `start` equals the text's size, which substr accepts, so "a,"
      // ends with an empty piece.
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
}

namespace {

using ByteSet = std::array<bool, 256>;

constexpr ByteSet keptBytes(UrlKeep keep) {
  ByteSet t{};
  if (keep == UrlKeep::Url) {
    // '%' stays in this set, so escapes already in a URL are not encoded twice.
    for (int c = 0x21; c < 0x7f; ++c) t[c] = true;
    for (char c : std::string_view("\"<>\\^`{|}")) t[static_cast<unsigned char>(c)] = false;
    return t;
  }
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = t[c - 'a' + 'A'] = true;
  for (char c : std::string_view("-._~")) t[static_cast<unsigned char>(c)] = true;
  if (keep == UrlKeep::PathSegment) {
    for (char c : std::string_view("!$&'()*+,;=:@")) t[static_cast<unsigned char>(c)] = true;
  }
  return t;
}

constexpr ByteSet kKeepUnreserved = keptBytes(UrlKeep::Unreserved);
constexpr ByteSet kKeepPathSegment = keptBytes(UrlKeep::PathSegment);
constexpr ByteSet kKeepUrl = keptBytes(UrlKeep::Url);

}  // namespace

std::string PercentEncode(std::string_view text, UrlKeep keep) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const ByteSet& kept = keep == UrlKeep::Url           ? kKeepUrl
                        : keep == UrlKeep::PathSegment ? kKeepPathSegment
                                                       : kKeepUnreserved;
  std::string out;
  out.reserve(text.size());
  // Unsigned, because a negative char would index outside the table. Byte 0xE9 becomes "%E9": 0xE9
  // >> 4 is 14 ('E') and 0xE9 & 15 is 9.
  for (unsigned char c : text) {
    if (kept[c]) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace base

namespace base {

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace base
