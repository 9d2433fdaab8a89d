#include "commands/discover/start_discover.hpp"

#include <chrono>
#include <thread>

#include "commands/discover/checks.hpp"
#include "commands/discover/inventory_lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/peer_text.hpp"

namespace discover {

// The member pointer picks which status field of Node to watch, so the same loop serves the
// connection and the prerequisite check.
CheckOutcome waitForCheck(const std::function<NodeList()>& list, const std::string& nodeId,
                          std::string Node::*status, const std::function<void()>& pause, int passes) {
  // The pause sits inside the record loop, so the waiting time grows with the listing: 5 undecided
  // records at 2 seconds each make 10 seconds a pass, and up to 200 seconds over the default 20
  // passes.
  for (int pass = 0; pass < passes; ++pass) {
    NodeList nodes = list();
    for (const auto& n : nodes.nodes()) {
      if (n.ID == nodeId && n.*status == "success") return CheckOutcome::Success;
      if (n.ID == nodeId && n.*status == "failed") return CheckOutcome::Failed;
      pause();
    }
  }
  return CheckOutcome::Undecided;
}

bool runDiscovery(const std::string& nodeId, const std::string& osType, const std::string& alias,
                  const std::string& project) {
  auto list = [&project] { return GetNodes(project); };
  auto pause = [] { std::this_thread::sleep_for(std::chrono::seconds(2)); };

  if (!DecodeStatusResponse(Connection(nodeId, osType)).status) {
    base::Out(base::VisibleText("Connection check failed for " + alias + "\n"));
    return false;
  }
  // An undecided check after every pass is taken as passed.
  if (waitForCheck(list, nodeId, &Node::connectionCheckStatus, pause) == CheckOutcome::Failed) return false;

  if (!DecodeStatusResponse(preRequisite(nodeId, osType)).status) {
    base::Out(base::VisibleText("Pre-Requisites check failed for " + alias + "\n"));
    return false;
  }
  if (waitForCheck(list, nodeId, &Node::prerequisitesCheckStatus, pause) == CheckOutcome::Failed) return false;

  appliance_api::Headers session = appliance_api::RequireSession();
  const appliance_api::Endpoint* key = osType == "linux"     ? &appliance_api::kDiscoverNodeLinux
                             : osType == "windows" ? &appliance_api::kDiscoverNodeWindows
                                                   : nullptr;
  if (key == nullptr) {
    base::Out("Provide correct os - Either linux or windows.\n");
    return false;
  }
  base::ordered_json payload;
  payload["nodes"] = base::ordered_json::array({nodeId});
  payload["forcePhase1Discovery"] = false;
  appliance_api::ApplianceClient api(session);
  const appliance_api::HttpResponse response = api.Post(*key, base::EncodeJson(payload));
  base::Out(base::PrettyOrEmpty(appliance_api::BodyOrAbort(response)));
  return !appliance_api::Refused(response);
}

cli::Result discoverNode(cli::Context& ctx) {
  std::string alias = ctx.String("node");
  std::string project = ctx.String("project");
  if (alias.empty() || project.empty()) {
    base::Out("Invalid usage. Please supply valid node name and project name\n");
    return cli::Reported();
  }
  NodeList list = GetNodes(project);
  bool all = true;
  for (const auto& n : list.nodes()) {
    if (n.alias != alias) continue;
    base::Out(base::VisibleText("Starting discovery for " + n.alias + "\n"));
    all &= runDiscovery(n.ID, n.osType, n.alias, project);
  }
  return all ? cli::Ok() : cli::Reported();
}

cli::Result discoverWave(cli::Context& ctx) {
  std::string project = ctx.String("project");
  base::Out("Starting discovery for project " + project + ", This process might take time");
  NodeList list = GetNodes(project);
  bool all = true;
  for (const auto& n : list.nodes()) {
    base::Out(base::VisibleText("\nStarting discovery for " + n.alias + "\n"));
    all &= runDiscovery(n.ID, n.osType, n.alias, project);
  }
  return all ? cli::Ok() : cli::Reported();
}

extern const cli::CommandSpec kStartDiscoverNode{
    .name = "node",
    .usage = "discover a single node",
    .flags = {cli::Flag::Text("node", "Enter node name"), cli::Flag::Text("project", "Enter project name")},
    .action = discoverNode,
};

extern const cli::CommandSpec kStartDiscoverProject{
    .name = "project",
    .usage = "discover all the nodes in a project",
    .flags = {cli::Flag::Text("project", "Enter project name")},
    .action = discoverWave,
};

}  // namespace discover
