#include "commands/discover/checks.hpp"

#include <algorithm>
#include <cctype>

#include "commands/discover/inventory_lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/format.hpp"
#include "base/peer_text.hpp"
#include "base/strings.hpp"

namespace discover {
namespace {

std::string requestCheck(const std::string& nodeId, const std::string& osType, const appliance_api::Endpoint& linuxKey,
                         const appliance_api::Endpoint& windowsKey, bool* refused) {
  appliance_api::Headers session = appliance_api::RequireSession();
  std::string os = base::Lower(osType);
  const appliance_api::Endpoint* key = os == "linux" ? &linuxKey : os == "windows" ? &windowsKey : nullptr;
  if (key == nullptr) {
    base::Out(base::VisibleText(
        base::Sprintf("✗ Unsupported OS type '%s': checks exist for linux and windows nodes only.\n", osType.c_str())));
    if (refused) *refused = true;
    return "";
  }
  base::ordered_json payload;
  payload["nodeIds"] = base::ordered_json::array({nodeId});
  appliance_api::ApplianceClient api(session);
  const appliance_api::HttpResponse response = api.Post(*key, base::EncodeJson(payload));
  std::string answer = base::PrettyOrEmpty(appliance_api::BodyOrAbort(response));
  if (refused && appliance_api::Refused(response)) *refused = true;
  return answer;
}

using Request = std::string (*)(const std::string&, const std::string&, bool*);

cli::Result runCheck(cli::Context& ctx, Request request, const char* heading) {
  std::string project = ctx.String("project");
  std::string alias = ctx.String("node");
  if (project.empty()) {
    base::Out("Invalid usage. Please supply a valid project name\n");
    return cli::Reported();
  }
  NodeList list = GetNodes(project);
  if (!alias.empty()) {
    for (const auto& n : list.nodes()) {
      if (n.alias == alias) {
        bool refused = false;
        base::Out(request(n.ID, n.osType, &refused));
        return refused ? cli::Reported() : cli::Ok();
      }
    }
    return cli::NotFound(
        base::Sprintf("✗ Error: Node with alias '%s' not found in project '%s'.\n", alias.c_str(), project.c_str()),
        cli::Std::Out);
  }
  base::Out(base::Sprintf(heading, project.c_str()));
  bool refused = false;
  for (const auto& n : list.nodes()) {
    base::Out(base::VisibleText("\n[" + n.alias + "]\n"));
    base::Out(request(n.ID, n.osType, &refused));
  }
  return refused ? cli::Reported() : cli::Ok();
}

}  // namespace

std::string Connection(const std::string& nodeId, const std::string& osType, bool* refused) {
  return requestCheck(nodeId, osType, appliance_api::kCheckLinuxConnection, appliance_api::kCheckWinConnection, refused);
}

std::string preRequisite(const std::string& nodeId, const std::string& osType, bool* refused) {
  return requestCheck(nodeId, osType, appliance_api::kCheckLinuxPreReq, appliance_api::kCheckWinPreReq, refused);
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
