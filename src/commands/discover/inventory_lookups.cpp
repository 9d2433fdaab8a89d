#include "commands/discover/inventory_lookups.hpp"

#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"

namespace discover {

core::Headers GetConfig() {
  core::ConfigRead r = core::ReadConfigJSON();
  if (!r.error.empty()) core::PrintErrorLog({"Error while loging config, make sure to login.", r.error});
  return core::DecodeHeaders(r.content);
}

std::string GetNodesAnswer(const std::string& project, const core::Headers& session) {
  return core::BodyOrAbort(
      core::ApplianceClient(session).Get(core::api::kNode + core::EscapePathSegment(project) + "/hosts"));
}

NodeList GetNodes(const std::string& project, const core::Headers& session) {
  return DecodeNodeList(GetNodesAnswer(project, session));
}

NodeList GetNodes(const std::string& project) { return GetNodes(project, core::RequireSession()); }

WaveList getWaves(cli::Context&) {
  core::Headers session = core::RequireSession();
  return DecodeWaveList(core::BodyOrAbort(core::ApplianceClient(session).Get(core::api::kListWaves)));
}

std::vector<Node> GetHostsByProject(const std::string& project, const core::Headers& session) {
  core::Path path = core::FillSegments<core::api::kListHostsByProject>({{"projectName", project}});
  return DecodeNodeList(core::BodyOrAbort(core::ApplianceClient(session).Get(path))).nodes();
}

std::vector<Process> GetProcessesByProject(const std::string& project, const core::Headers& session) {
  core::Path path = core::FillSegments<core::api::kListProcessesByProject>({{"projectName", project}});
  return DecodeProcessList(core::BodyOrAbort(core::ApplianceClient(session).Get(path))).data;
}

Node GetHostByProjectName(const std::string& project, const std::string& alias,
                          const core::Headers& session) {
  std::vector<Node> hosts = GetHostsByProject(project, session);
  if (hosts.empty()) {
    core::Out("No hosts found!\n");
    return {};
  }
  for (const auto& h : hosts) {
    if (h.alias == alias) return h;
  }
  return {};
}

}  // namespace discover
