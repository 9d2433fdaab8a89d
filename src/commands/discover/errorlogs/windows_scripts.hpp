#pragma once
// The read-only PowerShell scripts run on a Windows host.
#include <cstdint>
#include <string>

namespace discover::errorlogs {

inline constexpr const char* kDefaultDiscoveryBase = "C:\\Users\\Administrator";

// Prints the newest discovery folder's *.log / *.txt files with markers.
std::string windowsCollectScript(const std::string& discoveryBase, int64_t tail, const std::string& token = "");

// Describes the discovery folders and the files of the newest one.
std::string windowsListScript(const std::string& discoveryBase);

}  // namespace discover::errorlogs
