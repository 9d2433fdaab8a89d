/*
 * Builds the target list from the nodes of a project. The nodes are fetched first, then the vault
 * names, so that each target can carry the name of its vault as well as the id. Unless all hosts
 * are wanted, nodes without a failed discovery or prerequisite check are skipped and counted for a
 * notice.
 */
#include "commands/discover/errorlogs/project_hosts.hpp"

#include <map>

#include "commands/discover/errorlogs/text.hpp"
#include "commands/discover/inventory_lookups.hpp"
#include "commands/vaults/lookups.hpp"
#include "base/console.hpp"
#include "base/format.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {

bool statusFailed(const std::string& status) {
  std::string s = base::Lower(base::TrimSpace(status));
  return s.find("fail") != std::string::npos || s.find("error") != std::string::npos;
}

bool nodeFailedDiscovery(const Node& node) {
  // Either check is enough. Two empty statuses count as no failure, so such a node is skipped
  // unless all hosts are asked for.
  return statusFailed(node.status) || statusFailed(node.prerequisitesCheckStatus);
}

std::optional<std::vector<target>> targetsFromProject(const std::string& project, bool allHosts) {
  NodeList list = GetNodes(project);
  if (!list.status) {
    base::Out("No hosts found in project '" + project + "'.\n");
    return std::nullopt;
  }
  std::map<std::string, std::string> vaultNames;
  for (const auto& v : vaults::getGenericVaults().vaults) vaultNames[v._id] = v.name;

  std::vector<target> targets;
  int skipped = 0;
  const auto& nodes = list.nodes();
  for (const auto& n : nodes) {
    if (!allHosts && !nodeFailedDiscovery(n)) {
      ++skipped;
      continue;
    }
    target t;
    t.alias = n.alias;
    // Lower-cased because later code compares it exactly with "linux" and "windows".
    t.osType = base::Lower(n.osType);
    t.host = n.host;
    t.port = n.port;
    t.username = n.username;
    auto it = vaultNames.find(n.vaultId);
    // An id without a known name leaves vault empty, and vaultLabel() then falls back to the id.
    if (it != vaultNames.end()) t.vault = it->second;
    t.vaultID = n.vaultId;
    targets.push_back(std::move(t));
  }
  if (skipped > 0) {
    base::Err(base::Sprintf("Scanning failed-discovery hosts only: skipped %d host(s) with no discovery or "
                            "prerequisite failure (use --all-hosts to scan all).\n",
                            skipped));
  }
  // With 5 nodes and none failed, the skip notice above appears first, then this message, and the
  // command stops. A project whose node list is empty does not stop here but returns an empty
  // list.
  if (targets.empty() && !allHosts && !nodes.empty()) {
    base::Out("No hosts with a failed discovery or prerequisite check in project '" + project + "' (" +
              std::to_string(nodes.size()) + " host(s)). Use --all-hosts to scan all.\n");
    return std::nullopt;
  }
  return targets;
}

}  // namespace discover::errorlogs
