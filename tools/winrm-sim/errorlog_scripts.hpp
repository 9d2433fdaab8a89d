#pragma once
// The read-only scripts of error-log collection, acted out on the host's
// directory: find the newest discovery folder and print its logs' last
// lines with markers, or describe the folders and files.
#include <optional>
#include <string>

#include "winrm-sim/host.hpp"

namespace winrmsim {

std::optional<ScriptRun> RunErrorLogScript(const std::string& script, const std::string& input, Host& host);

}  // namespace winrmsim
