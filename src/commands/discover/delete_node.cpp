#include "commands/discover/delete_node.hpp"

#include "commands/discover/inventory_lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/format.hpp"
#include "base/path_segment.hpp"
#include "base/json_record.hpp"
#include "base/peer_text.hpp"

namespace discover {

bool deleteNodeByID(const std::string& id, const std::string& alias, const std::string& project,
                    const std::string& token, const std::string& server) {
  appliance_api::Path path = appliance_api::kNode + base::EscapePathSegment(id) + "/delete";
  base::json reply =
      base::ParseJson(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(server, token).Post(path, ""))));
  if (!reply.is_object() && !reply.is_null()) {  // null decodes as an empty reply
    base::Out(base::VisibleText(
        base::Sprintf("✓ Delete request sent for '%s'. Could not parse server response.\n", alias.c_str())));
    return true;
  }
  const base::Record fields(reply);
  if (fields.Bool("status")) {
    base::Out(base::VisibleText(
        base::Sprintf("✓ Node '%s' deleted successfully from project '%s'.\n", alias.c_str(), project.c_str())));
    return true;
  }
  std::string reason = fields.Text("message");
  if (reason.empty()) reason = fields.Text("msg");
  if (reason.empty()) {
    base::Out(base::VisibleText(
        base::Sprintf("✗ Failed to delete node '%s'. The server did not provide a specific reason.\n", alias.c_str())));
  } else {
    base::Out(base::VisibleText(
        base::Sprintf("✗ Failed to delete node '%s'. Server response: %s\n", alias.c_str(), reason.c_str())));
  }
  return false;
}

cli::Result nodeDelete(cli::Context& ctx) {
  std::string project = ctx.String("project");
  std::string alias = ctx.String("node");
  if (project.empty()) {
    base::Out("Invalid usage. Please supply a valid project name\n");
    return cli::Reported();
  }
  appliance_api::Headers session = appliance_api::RequireSession();
  if (ctx.Bool("all")) {
    NodeList list = GetNodes(project, session);
    if (list.nodes().empty()) {
      base::Out(base::Sprintf("No nodes found in project '%s'.\n", project.c_str()));
      return cli::Ok();
    }
    base::Out(base::Sprintf("Deleting all %zu node(s) in project '%s'...\n", list.nodes().size(), project.c_str()));
    bool all = true;
    for (const auto& n : list.nodes()) all &= deleteNodeByID(n.ID, n.alias, project, session.token, session.server);
    return all ? cli::Ok() : cli::Reported();
  }
  if (!alias.empty()) {
    NodeList list = GetNodes(project, session);
    for (const auto& n : list.nodes()) {
      if (n.alias != alias) continue;
      if (!n.ID.empty()) {
        bool deleted = deleteNodeByID(n.ID, n.alias, project, session.token, session.server);
        return deleted ? cli::Ok() : cli::Reported();
      }
      break;
    }
    return cli::NotFound(
        base::Sprintf("✗ Error: Node with alias '%s' not found in project '%s'.\n", alias.c_str(), project.c_str()),
        cli::Std::Out);
  }
  base::Out("Invalid usage. Please supply a node alias or use --all to delete all nodes in the project\n");
  return cli::Reported();
}

extern const cli::CommandSpec kDeleteNode{
    .name = "node",
    .usage = "delete a node or all nodes in a project",
    .flags = {cli::Flag::Text("node", "Enter node alias"), cli::Flag::Text("project", "Enter project name"),
              cli::Flag::Bool("all", "Delete all nodes in the project")},
    .action = nodeDelete,
};

}  // namespace discover
