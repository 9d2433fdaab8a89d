#include "commands/discover/add_node.hpp"

#include <algorithm>
#include <cctype>

#include "commands/discover/records.hpp"
#include "commands/vaults/lookups.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/format.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"
#include "core/strings.hpp"
#include "core/json_record.hpp"

namespace discover {

std::string nodeStrPayload(const std::string& applicationName, const NodeEntry& n) {
  core::ordered_json payload;
  payload["applicationName"] = applicationName;
  payload["nodes"] = core::ordered_json::array({core::EncodeRecord(n)});
  return core::EncodeJson(payload);
}

namespace {

// The id of the last vault in the page named `value` or having it as id.
template <class Page>
std::string lastNamedOrId(const Page& page, const std::string& value) {
  std::string id;
  for (const auto& v : page.vaults) {
    if (v.name == value || v._id == value) id = v._id;
  }
  return id;
}

std::string rawReplyLine(const std::string& reply) { return "Raw API response: " + reply + "\n"; }

}  // namespace

cli::Result nodeAdd(cli::Context& ctx) {
  std::string project = ctx.String("project");
  std::string vault = ctx.String("vault");
  if (project.empty()) {
    core::Out("Invalid usage. Please supply  valid project name\n");
    return cli::Reported();
  }
  if (vault.empty()) {
    core::Out("Invalid usage. Please supply  valid vault name\n");
    return cli::Reported();
  }
  core::Headers session = core::RequireSession();
  std::string sshId = lastNamedOrId(vaults::GetSSHVaults(), vault);
  std::string passwordId = lastNamedOrId(vaults::GetPasswordVaults(), vault);

  NodeEntry n;
  n.osType = core::Lower(ctx.String("osType"));
  n.winrmSchemeIsSecure = n.osType == "windows";
  n.vaultId = n.winrmSchemeIsSecure ? passwordId : sshId;
  n.alias = ctx.String("alias");
  n.connectionType = ctx.String("connectionType");
  n.host = ctx.String("host");
  n.port = ctx.Int("port");
  n.username = ctx.String("username");

  std::string reply = core::PrettyOrEmpty(
      core::BodyOrAbort(core::ApplianceClient(session).Post(core::api::kDiscoverAddNode, nodeStrPayload(project, n))));
  core::json j = core::ParseJson(reply);
  // A JSON null decodes as an empty reply, not as a decoding error.
  if (!j.is_object() && !j.is_null()) {
    std::string error = reply.empty() ? "unexpected end of JSON input"
                                      : "cannot decode " + std::string(j.type_name()) + " into the add reply";
    core::Out(core::Sprintf("✗ Error parsing API response: %s\n", error.c_str()));
    core::Out(rawReplyLine(reply));
    return cli::Fail(error);
  }
  const core::Record fields(j);
  std::string message = fields.Record("error").Text("message");
  if (fields.Bool("status")) {
    core::Out(core::VisibleText(
        core::Sprintf("✓ Node '%s' added successfully to project '%s'.\n", n.alias.c_str(), project.c_str())));
    return cli::Ok();
  }
  if (!message.empty()) {
    core::Out(
        core::VisibleText(core::Sprintf("✗ Failed to add node '%s'. Message: %s\n", n.alias.c_str(), message.c_str())));
  } else {
    core::Out(core::VisibleText(
        core::Sprintf("✗ Failed to add node '%s'. The server did not provide a specific reason.\n", n.alias.c_str())));
    core::Out(rawReplyLine(reply));
  }
  return cli::Reported();
}

extern const cli::CommandSpec kAddNode{
    .name = "node",
    .usage = "adds a single node",
    .flags = {cli::Flag::Text("project", "Enter project name"),     cli::Flag::Text("osType", "Enter OS type"),
              cli::Flag::Text("host", "Enter host"),                cli::Flag::Text("alias", "Enter alias name"),
              cli::Flag::Text("username", "Enter username"),        cli::Flag::Text("connectionType", "Enter Connection Type"),
              cli::Flag::Text("vault", "Enter Vault Name"),         cli::Flag::Int("port", "Enter port")},
    .action = nodeAdd,
};

}  // namespace discover
