#pragma once
// What a run would do (--dry-run) and what --list-logs found.
#include <string>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

// No connection, no secret: credentials show only as their labels.
void describeCollectPlan(const std::vector<target>& targets, const collectOpts& opts);

void printListings(const std::vector<hostResult>& results, const std::string& logDir);

}  // namespace discover::errorlogs
