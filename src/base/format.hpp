#pragma once
#include <chrono>
#include <string>
#include <string_view>

namespace base {

// The `%q` verb: double-quoted, with backslash escapes for quotes,
// backslashes and control characters.
std::string Quote(std::string_view text);

// The `%v` of a duration: compact form such as 10m0s, 1.5s, 250ms, 0s.
std::string FormatDuration(std::chrono::nanoseconds d);

// printf into a std::string.
std::string Sprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace base
