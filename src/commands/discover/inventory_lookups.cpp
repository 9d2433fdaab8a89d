#include "commands/discover/inventory_lookups.hpp"

#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/rest.hpp"

namespace discover {

core::Headers GetConfig() {
  core::ConfigRead r = core::ReadConfigJSON();
  if (!r.error.empty()) core::PrintErrorLog({"Error while loging config, make sure to login.", r.error});
  return core::DecodeHeaders(r.content);
}

std::string GetNodesAnswer(const std::string& project, const core::Headers& session) {
  std::string url = session.server + core::Endpoint("NODE") + core::EscapePathSegment(project) + "/hosts";
  return core::GetRaw(url, session.token);
}

NodeList GetNodes(const std::string& project, const core::Headers& session) {
  return DecodeNodeList(GetNodesAnswer(project, session));
}

NodeList GetNodes(const std::string& project) { return GetNodes(project, core::RequireSession()); }

WaveList getWaves(cli::Context&) {
  core::Headers session = core::RequireSession();
  return DecodeWaveList(core::GetRaw(session.server + core::Endpoint("LIST_WAVES"), session.token));
}

namespace {
std::string projectPath(const std::string& key, const std::string& project) {
  return core::FillPlaceholders(core::Endpoint(key), {{"projectName", core::EscapePathSegment(project)}});
}
}  // namespace

std::vector<Node> GetHostsByProject(const std::string& project, const core::Headers& session) {
  std::string url = session.server + projectPath("LIST_HOSTS_BY_PROJECT", project);
  return DecodeNodeList(core::GetRaw(url, session.token)).nodes();
}

std::vector<Process> GetProcessesByProject(const std::string& project, const core::Headers& session) {
  std::string url = session.server + projectPath("LIST_PROCESSES_BY_PROJECT", project);
  return DecodeProcessList(core::GetRaw(url, session.token)).data;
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
