#pragma once
#include <string>
#include <string_view>

namespace base {

// Standard alphabet with '=' padding; stops quietly at the first malformed
// character and returns what was decoded before it.
std::string Base64Decode(std::string_view text);
std::string Base64Encode(std::string_view bytes);

}  // namespace base

namespace base {

// Strict decoding: the standard alphabet, whole quanta, '=' only as final
// padding. Returns an error text naming the first bad input byte (empty on
// success); `out` then holds the decoded bytes.
std::string Base64DecodeStrict(std::string_view text, std::string& out);

}  // namespace base
