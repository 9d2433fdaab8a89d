#include "commands/discover/add_node.hpp"

#include <algorithm>
#include <cctype>

#include "commands/discover/records.hpp"
#include "commands/vaults/lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/format.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"
#include "base/strings.hpp"
#include "base/json_record.hpp"

namespace discover {

std::string nodeStrPayload(const std::string& applicationName, const NodeEntry& n) {
  base::ordered_json payload;
  payload["applicationName"] = applicationName;
  payload["nodes"] = base::ordered_json::array({base::EncodeRecord(n)});
  return base::EncodeJson(payload);
}

namespace {

// The id of the last vault in the page named `value` or having it as id.
template <class Page>
std::string lastNamedOrId(const Page& page, const std::string& value) {
  // Names and ids compete equally and later matches overwrite: two vaults named ops with ids 1 and
  // 2 give 2, and no match gives an empty string.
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
    base::Out("Invalid usage. Please supply  valid project name\n");
    return cli::Reported();
  }
  if (vault.empty()) {
    base::Out("Invalid usage. Please supply  valid vault name\n");
    return cli::Reported();
  }
  appliance_api::Headers session = appliance_api::RequireSession();
  std::string sshId = lastNamedOrId(vaults::GetSSHVaults(), vault);
  std::string passwordId = lastNamedOrId(vaults::GetPasswordVaults(), vault);

  NodeEntry n;
  n.osType = base::Lower(ctx.String("osType"));
  n.winrmSchemeIsSecure = n.osType == "windows";
  n.vaultId = n.winrmSchemeIsSecure ? passwordId : sshId;
  n.alias = ctx.String("alias");
  n.connectionType = ctx.String("connectionType");
  n.host = ctx.String("host");
  n.port = ctx.Int("port");
  n.username = ctx.String("username");

  std::string reply = base::PrettyOrEmpty(
      appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).Post(appliance_api::kDiscoverAddNode, nodeStrPayload(project, n))));
  base::json j = base::ParseJson(reply);
  // A JSON null decodes as an empty reply, not as a decoding error.
  if (!j.is_object() && !j.is_null()) {
    std::string error = reply.empty() ? "unexpected end of JSON input"
                                      : "cannot decode " + std::string(j.type_name()) + " into the add reply";
    base::Out(base::Sprintf("✗ Error parsing API response: %s\n", error.c_str()));
    base::Out(rawReplyLine(reply));
    return cli::Fail(error);
  }
  const base::Record fields(j);
  std::string message = fields.Record("error").Text("message");
  if (fields.Bool("status")) {
    base::Out(base::VisibleText(
        base::Sprintf("✓ Node '%s' added successfully to project '%s'.\n", n.alias.c_str(), project.c_str())));
    return cli::Ok();
  }
  if (!message.empty()) {
    base::Out(
        base::VisibleText(base::Sprintf("✗ Failed to add node '%s'. Message: %s\n", n.alias.c_str(), message.c_str())));
  } else {
    base::Out(base::VisibleText(
        base::Sprintf("✗ Failed to add node '%s'. The server did not provide a specific reason.\n", n.alias.c_str())));
    base::Out(rawReplyLine(reply));
  }
  return cli::Reported();
}

// The flag names must match the strings nodeAdd looks up, and port must stay an Int flag because
// it is read with ctx.Int.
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
