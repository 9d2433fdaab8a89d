#pragma once
// What the stand-in keeps of the discovery inventory. Tests may seed it
// directly (under Appliance::mutex()) for records the API cannot create,
// and name hosts that checks must find unreachable.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sim {

struct InventoryNode {
  std::string id, project, alias, host, osType, connectionType, username, vaultId, createdBy;
  int64_t port = 0;
  bool winrmSchemeIsSecure = false;
  std::string status = "added";
  std::string connectionCheckStatus = "pending";
  std::string prerequisitesCheckStatus = "pending";
  // RFC 3339 texts; empty: never happened (left out of answers).
  std::string connectionCheckTime, prerequisitesCheckTime, discoveryStartTime;
  std::string classification = "unclassified";
};

struct InventoryProcess {
  std::string id, nodeId, name;
  int64_t pid = 0, oldPid = 0;
};

struct ProbeAction {
  std::string id, nodeId, processId;
  int64_t pid = 0;
  std::string action, status, message, createdAt;
};

struct InventoryState {
  std::vector<std::string> projects;  // creation order
  std::vector<InventoryNode> nodes;
  std::vector<InventoryProcess> processes;
  std::vector<ProbeAction> actions;  // oldest first
  std::set<std::string> unreachableHosts;
};

}  // namespace sim
