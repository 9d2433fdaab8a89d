#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "commands/discover/records.hpp"

namespace discover {

enum class CheckOutcome { Success, Failed, Undecided };

// Polls the node listing until this node's check status reads "success" or
// "failed", pausing once for every record that decides nothing; gives up
// after `passes` listings.
CheckOutcome waitForCheck(const std::function<NodeList()>& list, const std::string& nodeId,
                          std::string Node::*status, const std::function<void()>& pause,
                          int passes = 20);

// Connection check, prerequisite check and the discovery request for one
// node; false when a check failed (said on stdout) and nothing was started.
bool runDiscovery(const std::string& nodeId, const std::string& osType, const std::string& alias,
                  const std::string& project);

extern const cli::CommandSpec kStartDiscoverNode;
extern const cli::CommandSpec kStartDiscoverProject;

}  // namespace discover
