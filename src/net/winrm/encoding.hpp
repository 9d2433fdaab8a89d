#pragma once
#include <string>
#include <string_view>

namespace net::winrm {

// UTF-8 text as UTF-16 little-endian bytes; characters beyond U+FFFF become
// a surrogate pair, malformed UTF-8 becomes U+FFFD.
std::string Utf16LE(std::string_view text);

// `prefix` followed by the Base64 of the script's UTF-16LE bytes: the form
// in which PowerShell takes a script on its command line.
std::string EncodedCommandLine(std::string_view prefix, std::string_view script);

// The text as one single-quoted PowerShell literal, taken literally: every
// character PowerShell reads as a single quote (' and U+2018 to U+201B) is
// doubled. Every single-quoted literal sent to a Windows host is made here.
std::string PsLiteral(std::string_view text);

// Inverse of Utf16LE, for peers that read such command lines; an odd
// trailing byte or a lone surrogate becomes U+FFFD.
std::string Utf16LEToUtf8(std::string_view bytes);

}  // namespace net::winrm
