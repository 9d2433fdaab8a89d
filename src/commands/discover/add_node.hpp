#pragma once
#include <cstdint>
#include <string>

#include "cli/command.hpp"
#include "commands/discover/records.hpp"

namespace discover {

// The body of an add request: the project name and exactly one node.
std::string nodeStrPayload(const std::string& applicationName, const NodeEntry& node);

extern const cli::CommandSpec kAddNode;

}  // namespace discover
