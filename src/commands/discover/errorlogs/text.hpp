#pragma once
// Small text helpers of the error-log family.
#include <initializer_list>
#include <string>
#include <string_view>

namespace discover::errorlogs {

inline bool containsAny(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words) {
    if (text.find(w) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace discover::errorlogs
