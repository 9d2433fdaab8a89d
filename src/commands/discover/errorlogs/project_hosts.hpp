#pragma once
// The host list from a project on the appliance.
#include <optional>
#include <string>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"
#include "commands/discover/records.hpp"

namespace discover::errorlogs {

// True when the text, trimmed and lower-cased, contains "fail" or "error".
bool statusFailed(const std::string& status);
bool nodeFailedDiscovery(const Node& node);

// The project's targets (only failed ones unless allHosts); nullopt when a
// message has been printed and the command should stop.
std::optional<std::vector<target>> targetsFromProject(const std::string& project, bool allHosts);

}  // namespace discover::errorlogs
