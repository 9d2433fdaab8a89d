#include "commands/discover/get_nodes.hpp"

#include "commands/discover/inventory_lookups.hpp"
#include "core/console.hpp"
#include "core/json_pretty.hpp"
#include "core/table.hpp"

namespace discover {

std::vector<cli::Flag> showNodeListFlags() {
  return {cli::Flag::Text("project", "Enter project name"),
          cli::Flag::Text("output", "Output format (table or json)")};
}

cli::Result showNodeList(cli::Context& ctx) {
  std::string project = ctx.String("project");
  if (project.empty()) {
    core::Out("Please provide a project name. Usage: kvctl discover get nodes --project=<project-name>\n");
    return cli::Ok();
  }
  NodeList list = GetNodes(project);
  if (!list.status) {
    core::Err("No nodes found in project " + project + "\n");
    return cli::Ok();
  }
  if (ctx.String("output") == "json") {
    core::ordered_json out = nullptr;
    if (list.data) {
      out = core::ordered_json::array();
      for (const auto& n : *list.data) out.push_back(EncodeNode(n));
    }
    core::Out(core::PrettyOrEmpty(core::EncodeJson(out)));
    return cli::Ok();
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& n : list.nodes()) {
    rows.push_back({n.alias, n.host, n.connectionCheckStatus, n.prerequisitesCheckStatus, n.status,
                    core::FormatDateTimeZone(n.discoveryStartTime)});
  }
  core::Err("Following is the status of nodes\n");
  core::Out(core::RenderTable({"Alias", "Host", "Connection", "Prerequisites", "Status", "Start Time"}, rows));
  return cli::Ok();
}

}  // namespace discover
