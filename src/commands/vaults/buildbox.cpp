/*
 * Brings known setting values to one fixed spelling by comparing them without regard to case.
 */
#include "commands/vaults/buildbox.hpp"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace vaults {
namespace {

// The size test comes first because std::equal reads as many characters from b as a has; the casts
// keep negative char values away from tolower.
bool equalFold(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// With the connection forms, "WINRM" comes back as "WinRM", while "telnet" or an empty text is
// returned unchanged.
std::string canonical(const std::string& value, std::initializer_list<const char*> forms) {
  for (const char* form : forms) {
    if (equalFold(value, form)) return form;
  }
  return value;
}

}  // namespace

std::string normaliseOsType(const std::string& value) { return canonical(value, {"Linux", "Windows"}); }

std::string normaliseConnectionType(const std::string& value) {
  return canonical(value, {"SSH", "WinRM"});
}

}  // namespace vaults
