#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace base {

// ASCII lower case; other bytes (UTF-8 included) stay as they are.
std::string Lower(std::string s);

// The white space Trim takes off by default, and the whole ASCII set.
inline constexpr std::string_view kBlanks = " \t\r\n";
inline constexpr std::string_view kAsciiSpace = " \t\r\n\v\f";

// Without leading and trailing bytes of `chars`.
std::string Trim(std::string_view s, std::string_view chars = kBlanks);
// Without leading and trailing ASCII white space (vertical tab and form feed too).
inline std::string TrimSpace(std::string_view s) { return Trim(s, kAsciiSpace); }
// TrimSpace on the string itself, with no new string when nothing is trimmed.
void TrimSpaceInPlace(std::string& s);

// The pieces between each `sep`, empty ones included ("a,,b" gives three,
// "" gives one empty piece).
std::vector<std::string> Split(std::string_view text, char sep);

// Which bytes percent-encoding leaves as they are.
enum class UrlKeep {
  Unreserved,   // letters, digits and "-._~": a query value
  PathSegment,  // those and the sub-delimiters "!$&'()*+,;=:@"
  Url,          // every printable ASCII byte but "\"<>\\^`{|}": a whole URL kept readable
};
// Every other byte as %XX, upper-case hex.
std::string PercentEncode(std::string_view text, UrlKeep keep);

// Appends code point `cp` (at most U+10FFFF) encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace base
