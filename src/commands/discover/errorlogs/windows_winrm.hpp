#pragma once
// Running a PowerShell script on a Windows host over WinRM with Kerberos.
#include <cstdint>
#include <string>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

struct psOutcome {
  std::string output;
  std::string status;  // kStatusOK or a failure status
  std::string detail;
};

// The WinRM port of a host: its own, else the option, else 5986.
int64_t windowsPort(const target& t, const windowsConfig& win);
// The scheme option, "https" when empty.
std::string windowsScheme(const windowsConfig& win);
// The credential cache path with a leading "FILE:" removed.
std::string ccachePath(const std::string& ccache);

psOutcome winrmRunPS(const std::string& script, const target& t, const collectOpts& opts);

}  // namespace discover::errorlogs
