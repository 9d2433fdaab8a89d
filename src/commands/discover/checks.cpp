#include "commands/discover/checks.hpp"

#include <algorithm>
#include <cctype>

#include "commands/discover/inventory_lookups.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/format.hpp"
#include "core/peer_text.hpp"
#include "core/strings.hpp"

namespace discover {
namespace {

std::string requestCheck(const std::string& nodeId, const std::string& osType, const core::Endpoint& linuxKey,
                         const core::Endpoint& windowsKey, bool* refused) {
  core::Headers session = core::RequireSession();
  std::string os = core::Lower(osType);
  const core::Endpoint* key = os == "linux" ? &linuxKey : os == "windows" ? &windowsKey : nullptr;
  if (key == nullptr) {
    core::Out(core::VisibleText(
        core::Sprintf("✗ Unsupported OS type '%s': checks exist for linux and windows nodes only.\n", osType.c_str())));
    if (refused) *refused = true;
    return "";
  }
  core::ordered_json payload;
  payload["nodeIds"] = core::ordered_json::array({nodeId});
  core::ApplianceClient api(session);
  const core::HttpResponse response = api.Post(*key, core::EncodeJson(payload));
  std::string answer = core::PrettyOrEmpty(core::BodyOrAbort(response));
  if (refused && core::Refused(response)) *refused = true;
  return answer;
}

using Request = std::string (*)(const std::string&, const std::string&, bool*);

cli::Result runCheck(cli::Context& ctx, Request request, const char* heading) {
  std::string project = ctx.String("project");
  std::string alias = ctx.String("node");
  if (project.empty()) {
    core::Out("Invalid usage. Please supply a valid project name\n");
    return cli::Reported();
  }
  NodeList list = GetNodes(project);
  if (!alias.empty()) {
    for (const auto& n : list.nodes()) {
      if (n.alias == alias) {
        bool refused = false;
        core::Out(request(n.ID, n.osType, &refused));
        return refused ? cli::Reported() : cli::Ok();
      }
    }
    return cli::NotFound(
        core::Sprintf("✗ Error: Node with alias '%s' not found in project '%s'.\n", alias.c_str(), project.c_str()),
        cli::Std::Out);
  }
  core::Out(core::Sprintf(heading, project.c_str()));
  bool refused = false;
  for (const auto& n : list.nodes()) {
    core::Out(core::VisibleText("\n[" + n.alias + "]\n"));
    core::Out(request(n.ID, n.osType, &refused));
  }
  return refused ? cli::Reported() : cli::Ok();
}

}  // namespace

std::string Connection(const std::string& nodeId, const std::string& osType, bool* refused) {
  return requestCheck(nodeId, osType, core::api::kCheckLinuxConnection, core::api::kCheckWinConnection, refused);
}

std::string preRequisite(const std::string& nodeId, const std::string& osType, bool* refused) {
  return requestCheck(nodeId, osType, core::api::kCheckLinuxPreReq, core::api::kCheckWinPreReq, refused);
}

std::vector<cli::Flag> checkFlags() {
  return {cli::Flag::Text("node", "Enter node name"), cli::Flag::Text("project", "Enter project name")};
}

cli::Result checkConnection(cli::Context& ctx) {
  return runCheck(ctx, Connection, "Checking connection for all nodes in project '%s'...\n");
}

cli::Result checkPreRequisite(cli::Context& ctx) {
  return runCheck(ctx, preRequisite, "Checking prerequisites for all nodes in project '%s'...\n");
}

extern const cli::CommandSpec kCheckConnection{
    .name = "connection",
    .usage = "verify the connection",
    .flags = checkFlags(),
    .action = checkConnection,
};

extern const cli::CommandSpec kCheckPrerequisites{
    .name = "prerequisites",
    .usage = "verify the prerequisites",
    .flags = checkFlags(),
    .action = checkPreRequisite,
};

}  // namespace discover
