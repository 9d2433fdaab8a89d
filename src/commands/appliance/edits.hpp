#pragma once
// The in-program edits of the installed env and compose files, so that the
// database password never stands on a command line.
#include <string>

namespace appliance {

// On every line holding `marker` (at its start only when `anchored`), the
// text from the marker's first occurrence to the end of the line becomes
// `replacement`. Line ends are kept.
std::string editLines(const std::string& content, const std::string& marker, const std::string& replacement,
                      bool anchored);

// The same on a file, written back in place. Returns the error, empty on success.
std::string editFile(const std::string& path, const std::string& marker, const std::string& replacement,
                     bool anchored);

// The seven edits of a fresh setup; false (the failure printed) when one failed.
bool editInstalledFiles(const std::string& target, const std::string& user, const std::string& password);

}  // namespace appliance
