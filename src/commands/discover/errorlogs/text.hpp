#pragma once
// Small text helpers of the error-log family.
#include <initializer_list>
#include <string>
#include <string_view>

namespace discover::errorlogs {

inline bool isSpaceChar(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

inline std::string trimSpace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isSpaceChar(s[b])) ++b;
  while (e > b && isSpaceChar(s[e - 1])) --e;
  return std::string(s.substr(b, e - b));
}

inline std::string toLower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace discover::errorlogs
