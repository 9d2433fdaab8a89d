#pragma once
// The host list from an inventory CSV file.
#include <string>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

struct inventoryRead {
  std::vector<target> targets;
  std::string error;  // empty on success
};

inventoryRead readInventoryCSV(const std::string& path);

// "l", "lin", "unix" ... -> "linux"; "w", "win" ... -> "windows"; anything
// else trimmed and lower-cased.
std::string normalizeInvOS(const std::string& os);

}  // namespace discover::errorlogs
