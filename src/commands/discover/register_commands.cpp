#include "commands/discover/register_commands.hpp"

#include "commands/discover/add_node.hpp"
#include "commands/discover/add_project.hpp"
#include "commands/discover/checks.hpp"
#include "commands/discover/delete_node.hpp"
#include "commands/discover/errorlogs/collect_error_logs.hpp"
#include "commands/discover/get_nodes.hpp"
#include "commands/discover/get_projects.hpp"
#include "commands/discover/offline/local.hpp"
#include "commands/discover/offline/upload.hpp"
#include "commands/discover/start_discover.hpp"
#include "commands/discover/xray.hpp"

namespace discover {

void registerCommands(cli::Command& discover) {
  auto& add = discover.Group("add", "Perform add operations");
  add.Leaf("project", "adds project with the use of host csv", addNodesFileFlags(), addNodesFile);
  add.Leaf("node", "adds a single node", nodeAddFlags(), nodeAdd);

  auto& del = discover.Group("delete", "delete a node or project");
  del.Leaf("node", "delete a node or all nodes in a project", nodeDeleteFlags(), nodeDelete);

  auto& check = discover.Group("check", "check the connection to the linux node");
  check.Leaf("connection", "verify the connection", checkFlags(), checkConnection);
  check.Leaf("prerequisites", "verify the prerequisites", checkFlags(), checkPreRequisite);

  auto& start = discover.Group("start-discover", "run the discovery");
  start.Leaf("node", "discover a single node", discoverNodeFlags(), discoverNode);
  start.Leaf("project", "discover all the nodes in a project", discoverWaveFlags(), discoverWave);

  auto& get = discover.Group("get", "get the list");
  get.Leaf("nodes", "shows node list", showNodeListFlags(), showNodeList);
  get.Leaf("projects", "shows project list", showWaveListFlags(), showWaveList);
  get.Leaf("error-logs", errorlogs::kCollectUsage, errorlogs::collectErrorLogsFlags(), errorlogs::collectErrorLogs)
      .description = errorlogs::kCollectDescription;

  discover.Leaf("local", "Run offline discovery on a remote host (--node), or many hosts at once (--inventory)",
                offline::discoverLocalFlags(), offline::discoverLocal);
  discover.Leaf("upload", "upload local data", offline::uploadFlags(), offline::uploadOfflineDiscoveryFunc);

  auto& xray = discover.Group("xray", "xray operations");
  xray.Leaf("start", "start xray on a process", xrayFlags(), XrayStart);
  xray.Leaf("status", "check xray status", xrayFlags(), XrayStatus);
  xray.Leaf("latestStatus", "check xray latest status", xrayFlags(), XrayLatestStatus);
  xray.Leaf("stop", "stop xray on a process", xrayFlags(), XrayStop);
}

}  // namespace discover
