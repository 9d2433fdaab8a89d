#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "commands/discover/add_node.hpp"

namespace discover {

// One row of the project CSV; the vault (ssh and basic connections) is
// still a name that the caller resolves to its id.
struct ProjectRow {
  std::string project;
  NodeEntry node;
  std::string vaultName;
};
// The node a CSV row describes, or nullopt with `error` naming the line.
std::optional<ProjectRow> projectRow(const std::vector<std::string>& row, int line, std::string& error);

extern const cli::CommandSpec kAddProject;

}  // namespace discover
