#pragma once
#include <string>
#include <string_view>

namespace core {

// Standard alphabet with '=' padding; stops quietly at the first malformed
// character and returns what was decoded before it.
std::string Base64Decode(std::string_view text);
std::string Base64Encode(std::string_view bytes);

}  // namespace core
