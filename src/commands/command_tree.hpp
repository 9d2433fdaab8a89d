#pragma once
#include <string>

#include "cli/command.hpp"

namespace commands {

// The application record: name, version, description line, global flags
// and the fourteen top-level commands in their order.
cli::App BuildApp(const std::string& programName, const std::string& usageLine);

}  // namespace commands
