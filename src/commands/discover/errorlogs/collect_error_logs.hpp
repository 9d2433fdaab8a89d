#pragma once
// `discover get error-logs`: the last error lines of the discovery tool's
// logs from many hosts into one CSV report.
#include <vector>

#include "cli/command.hpp"

namespace discover::errorlogs {

extern const char* const kCollectUsage;
extern const char* const kCollectDescription;
std::vector<cli::Flag> collectErrorLogsFlags();

// Always succeeds towards the parser: every problem is a message.
cli::Result collectErrorLogs(cli::Context& ctx);

}  // namespace discover::errorlogs
