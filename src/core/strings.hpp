#pragma once
#include <string>
#include <string_view>

namespace core {

// ASCII lower case; other bytes (UTF-8 included) stay as they are.
std::string Lower(std::string s);

// Without leading and trailing spaces, tabs, CRs and LFs.
std::string Trim(std::string_view s);

// Appends code point `cp` (at most U+10FFFF) encoded as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

}  // namespace core
