#pragma once
// `discover get error-logs`: the last error lines of the discovery tool's
// logs from many hosts into one CSV report.
#include <vector>

#include "cli/command.hpp"

namespace discover::errorlogs {


// Always succeeds towards the parser: every problem is a message.
extern const cli::CommandSpec kGetErrorLogs;

}  // namespace discover::errorlogs
