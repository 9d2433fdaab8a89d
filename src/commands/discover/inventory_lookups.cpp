#include "commands/discover/inventory_lookups.hpp"

#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/path_segment.hpp"

namespace discover {

appliance_api::Headers GetConfig() {
  appliance_api::ConfigRead r = appliance_api::ReadConfigJSON();
  if (!r.error.empty()) base::PrintErrorLog({"Error while loging config, make sure to login.", r.error});
  return appliance_api::DecodeHeaders(r.content);
}

std::string GetNodesAnswer(const std::string& project, const appliance_api::Headers& session) {
  return appliance_api::BodyOrAbort(
      appliance_api::ApplianceClient(session).Get(appliance_api::kNode + base::EscapePathSegment(project) + "/hosts"));
}

void StreamNodesAnswer(const std::string& project, const appliance_api::Headers& session,
                       const appliance_api::BodyStream& stream) {
  appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).SendStreamed(
      {.path = appliance_api::kNode + base::EscapePathSegment(project) + "/hosts"}, stream));
}

NodeList GetNodes(const std::string& project, const appliance_api::Headers& session) {
  return DecodeNodeList(GetNodesAnswer(project, session));
}

NodeList GetNodes(const std::string& project) { return GetNodes(project, appliance_api::RequireSession()); }

WaveList getWaves(cli::Context&) {
  appliance_api::Headers session = appliance_api::RequireSession();
  return DecodeWaveList(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).Get(appliance_api::kListWaves)));
}

std::vector<Node> GetHostsByProject(const std::string& project, const appliance_api::Headers& session) {
  appliance_api::Path path = appliance_api::FillSegments<appliance_api::kListHostsByProject>({{"projectName", project}});
  return DecodeNodeList(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).Get(path))).nodes();
}

std::vector<Process> GetProcessesByProject(const std::string& project, const appliance_api::Headers& session) {
  appliance_api::Path path = appliance_api::FillSegments<appliance_api::kListProcessesByProject>({{"projectName", project}});
  return DecodeProcessList(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).Get(path))).data;
}

Node GetHostByProjectName(const std::string& project, const std::string& alias,
                          const appliance_api::Headers& session) {
  std::vector<Node> hosts = GetHostsByProject(project, session);
  if (hosts.empty()) {
    base::Out("No hosts found!\n");
    return {};
  }
  for (const auto& h : hosts) {
    if (h.alias == alias) return h;
  }
  return {};
}

}  // namespace discover
