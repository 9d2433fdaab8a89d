#include "commands/discover/delete_node.hpp"

#include "commands/discover/inventory_lookups.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/format.hpp"
#include "core/path_segment.hpp"
#include "core/json_record.hpp"
#include "core/peer_text.hpp"

namespace discover {

bool deleteNodeByID(const std::string& id, const std::string& alias, const std::string& project,
                    const std::string& token, const std::string& server) {
  core::Path path = core::api::kNode + core::EscapePathSegment(id) + "/delete";
  core::json reply =
      core::ParseJson(core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(server, token).Post(path, ""))));
  if (!reply.is_object() && !reply.is_null()) {  // null decodes as an empty reply
    core::Out(core::VisibleText(
        core::Sprintf("✓ Delete request sent for '%s'. Could not parse server response.\n", alias.c_str())));
    return true;
  }
  const core::Record fields(reply);
  if (fields.Bool("status")) {
    core::Out(core::VisibleText(
        core::Sprintf("✓ Node '%s' deleted successfully from project '%s'.\n", alias.c_str(), project.c_str())));
    return true;
  }
  std::string reason = fields.Text("message");
  if (reason.empty()) reason = fields.Text("msg");
  if (reason.empty()) {
    core::Out(core::VisibleText(
        core::Sprintf("✗ Failed to delete node '%s'. The server did not provide a specific reason.\n", alias.c_str())));
  } else {
    core::Out(core::VisibleText(
        core::Sprintf("✗ Failed to delete node '%s'. Server response: %s\n", alias.c_str(), reason.c_str())));
  }
  return false;
}

cli::Result nodeDelete(cli::Context& ctx) {
  std::string project = ctx.String("project");
  std::string alias = ctx.String("node");
  if (project.empty()) {
    core::Out("Invalid usage. Please supply a valid project name\n");
    return cli::Reported();
  }
  core::Headers session = core::RequireSession();
  if (ctx.Bool("all")) {
    NodeList list = GetNodes(project, session);
    if (list.nodes().empty()) {
      core::Out(core::Sprintf("No nodes found in project '%s'.\n", project.c_str()));
      return cli::Ok();
    }
    core::Out(core::Sprintf("Deleting all %zu node(s) in project '%s'...\n", list.nodes().size(), project.c_str()));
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
        core::Sprintf("✗ Error: Node with alias '%s' not found in project '%s'.\n", alias.c_str(), project.c_str()),
        cli::Std::Out);
  }
  core::Out("Invalid usage. Please supply a node alias or use --all to delete all nodes in the project\n");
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
