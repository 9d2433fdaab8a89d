#pragma once
// Windows hosts: WinRM with Kerberos. The run calls these for every host
// whose OS is "windows" and for the Windows lines of the dry-run plan.
#include <functional>
#include <string>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

hostResult collectWindowsHost(const target& t, const collectOpts& opts);
hostResult listLogsWindowsHost(const target& t, const collectOpts& opts);

// Prints the plan lines of one Windows host.
void describeWindowsPlan(const target& t, const collectOpts& opts);

struct windowsAutofill {
  std::function<void()> cleanup;  // always set; removes what the fill wrote
  std::string error;              // empty on success
};
// Completes the Windows settings from the project's Kerberos vault.
windowsAutofill autofillWindowsConfig(collectOpts& opts, const std::vector<target>& targets);

}  // namespace discover::errorlogs
