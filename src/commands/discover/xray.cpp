#include "commands/discover/xray.hpp"

#include "commands/discover/inventory_lookups.hpp"
#include "base/columns.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/path_segment.hpp"
#include "base/json_record.hpp"

namespace discover {

ProbeLogResponse DecodeProbeLog(const std::string& body) {
  return base::DecodeRecord<ProbeLogResponse>(base::ParseJson(body));
}

base::ordered_json XrayProcessPayload(const std::string& nodeId, const Process& p, bool testExecuted) {
  base::ordered_json j = base::ordered_json::object();
  if (!nodeId.empty()) j["nodeId"] = nodeId;
  if (p.pid != 0) j["pid"] = p.pid;
  if (!p.name.empty()) j["name"] = p.name;
  if (!p.id.empty()) j["processId"] = p.id;
  if (testExecuted) j["testExecuted"] = true;
  return j;
}

// XrayCommon looks up these same four names, so a rename has to be made in both places.
std::vector<cli::Flag> xrayFlags() {
  return {cli::Flag::Text("project", "Project Name"), cli::Flag::Text("hostName", "Host Name"),
          cli::Flag::Text("processName", "Process Name"), cli::Flag::Int("pid", "pid (optional)")};
}

std::string XrayCommon(cli::Context& ctx, XrayTarget& target) {
  std::string project = ctx.String("project");
  std::string hostName = ctx.String("hostName");
  std::string processName = ctx.String("processName");
  int64_t pid = ctx.Int("pid");
  target.session = GetConfig();

  Node host = GetHostByProjectName(project, hostName, target.session);
  if (host.ID.empty()) {
    base::Out("No host found!\n");
    return "";
  }
  std::vector<Process> kept;
  for (const auto& p : GetProcessesByProject(project, target.session)) {
    if (p.nodeId != host.ID) continue;
    if (pid != 0 ? p.pid == pid : p.name == processName) kept.push_back(p);
  }
  if (kept.size() == 1) {
    target.process = kept.front();
  } else if (kept.size() > 1) {
    std::vector<std::vector<std::string>> rows = {{"Entry", "Name", "PID", "Project", "Host"},
                                                  {"-----", "----", "---", "-------", "----"}};
    for (size_t i = 0; i < kept.size(); ++i) {
      rows.push_back({std::to_string(i + 1), kept[i].name, std::to_string(kept[i].pid), project, hostName});
    }
    base::Out(base::AlignColumns(rows, 2));
    base::Out("Multiple processes with same name found, Provide PID to locate specific process\n");
  }
  return host.ID;
}

bool AttachXrayProbe(const std::string& nodeId, const XrayTarget& target) {
  base::ordered_json payload;
  payload["processes"] = base::ordered_json::array({XrayProcessPayload(nodeId, target.process, false)});
  appliance_api::ApplianceClient api(target.session);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kAttachProbe, base::EncodeJson(payload));
  std::string reply = base::PrettyOrEmpty(appliance_api::BodyOrAbort(response));
  base::Err(reply + "\n");
  return !appliance_api::Refused(response);
}

bool DettachXrayProbe(const std::string& nodeId, const XrayTarget& target) {
  base::ordered_json payload;
  payload["nodes"] = base::ordered_json::array({XrayProcessPayload(nodeId, target.process, true)});
  appliance_api::ApplianceClient api(target.session);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kDetachProbe, base::EncodeJson(payload));
  std::string reply = base::PrettyOrEmpty(appliance_api::BodyOrAbort(response));
  base::Err(reply + "\n");
  return !appliance_api::Refused(response);
}

namespace {

ProbeLogResponse fetchProbeLog(const std::string& nodeId, const XrayTarget& target) {
  appliance_api::Path path = appliance_api::FillSegments<appliance_api::kListKvtoolActions>(
      {{"nodeId", nodeId}, {"pid", std::to_string(target.process.oldPid)}});
  return DecodeProbeLog(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(target.session).Get(path))));
}

std::vector<std::string> probeRow(size_t position, const ProbeLogEntry& e) {
  return {std::to_string(position), e.data.status, base::FormatClock(e.createdAt), e.data.logMessage};
}

}  // namespace

void printProbeLogTableSimple(const std::vector<ProbeLogEntry>& entries, int64_t) {
  std::vector<std::vector<std::string>> rows = {{"Entry", "Status", "Created", "Message"},
                                                {"-----", "---", "------", "-------"}};
  for (size_t i = 0; i < entries.size(); ++i) rows.push_back(probeRow(i + 1, entries[i]));
  base::Out(base::AlignColumns(rows, 3));
}

void ListKvtoolActionsByNodeIdAndPid(const std::string& nodeId, const XrayTarget& target) {
  ProbeLogResponse log = fetchProbeLog(nodeId, target);
  printProbeLogTableSimple(log.action, log.count);
}

void LastKvtoolActionsByNodeIdAndPid(const std::string& nodeId, const XrayTarget& target) {
  ProbeLogResponse log = fetchProbeLog(nodeId, target);
  if (log.action.empty()) return;  // no first entry to show
  base::Out(base::AlignColumns({probeRow(1, log.action.front())}, 3));
}

cli::Result XrayStart(cli::Context& ctx) {
  XrayTarget target;
  std::string nodeId = XrayCommon(ctx, target);
  bool attached = AttachXrayProbe(nodeId, target);
  // Ok needs both a known host and a request that was not refused; XrayStop follows the same rule.
  return nodeId.empty() || !attached ? cli::Reported() : cli::Ok();
}

cli::Result XrayStatus(cli::Context& ctx) {
  XrayTarget target;
  std::string nodeId = XrayCommon(ctx, target);
  ListKvtoolActionsByNodeIdAndPid(nodeId, target);
  return nodeId.empty() ? cli::Reported() : cli::Ok();
}

cli::Result XrayLatestStatus(cli::Context& ctx) {
  XrayTarget target;
  std::string nodeId = XrayCommon(ctx, target);
  LastKvtoolActionsByNodeIdAndPid(nodeId, target);
  return nodeId.empty() ? cli::Reported() : cli::Ok();
}

cli::Result XrayStop(cli::Context& ctx) {
  XrayTarget target;
  std::string nodeId = XrayCommon(ctx, target);
  bool detached = DettachXrayProbe(nodeId, target);
  return nodeId.empty() || !detached ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kXrayStart{
    .name = "start",
    .usage = "start xray on a process",
    .flags = xrayFlags(),
    .action = XrayStart,
};

extern const cli::CommandSpec kXrayStatus{
    .name = "status",
    .usage = "check xray status",
    .flags = xrayFlags(),
    .action = XrayStatus,
};

extern const cli::CommandSpec kXrayLatestStatus{
    .name = "latestStatus",
    .usage = "check xray latest status",
    .flags = xrayFlags(),
    .action = XrayLatestStatus,
};

extern const cli::CommandSpec kXrayStop{
    .name = "stop",
    .usage = "stop xray on a process",
    .flags = xrayFlags(),
    .action = XrayStop,
};

}  // namespace discover
