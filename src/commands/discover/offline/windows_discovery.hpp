#pragma once
#include <string>

namespace discover::offline {

// Discovers one Windows host over WinRM: places the tool from the local
// zip, runs it and downloads its result archive into resultFolder.
// Returns the local result path; on failure returns empty and sets error.
std::string offlineDiscoverWindowsSystem(const std::string& node, const std::string& user,
                                         const std::string& password, const std::string& resultFolder,
                                         const std::string& zipPath, std::string& error);

}  // namespace discover::offline
