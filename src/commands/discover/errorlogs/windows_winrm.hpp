#pragma once
// Running a PowerShell script on a Windows host over WinRM with Kerberos.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// With `onOut` the output goes there as it arrives and is not kept.
psOutcome winrmRunPS(const std::string& script, const target& t, const collectOpts& opts,
                     const std::function<void(std::string_view)>& onOut = nullptr);

}  // namespace discover::errorlogs
