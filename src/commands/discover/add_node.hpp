#pragma once
#include <cstdint>
#include <string>

#include "cli/command.hpp"

namespace discover {

// One node of an add request, members in the order the appliance expects.
struct NodeEntry {
  std::string alias;
  std::string connectionType;
  std::string host;
  std::string osType;
  int64_t port = 0;
  std::string username;
  std::string vaultId;
  bool winrmSchemeIsSecure = false;
};

// The body of an add request: the project name and exactly one node.
std::string nodeStrPayload(const std::string& applicationName, const NodeEntry& node);

extern const cli::CommandSpec kAddNode;

}  // namespace discover
