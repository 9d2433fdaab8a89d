#include "commands/discover/inventory_records.hpp"

namespace discover {

using core::json;
using core::ordered_json;

const std::vector<Node>& NodeList::nodes() const {
  static const std::vector<Node> none;
  return data ? *data : none;
}

core::Timestamp ReadTime(const json& obj, const char* key) {
  std::string text;
  core::Read(obj, key, text);
  auto t = core::ParseRFC3339(text);
  return t ? *t : core::Timestamp{};
}

Node DecodeNode(const json& j) {
  Node n;
  if (!j.is_object()) return n;
  if (auto it = j.find("classification"); it != j.end()) core::Read(*it, "value", n.classification.value);
  core::Read(j, "port", n.port);
  core::Read(j, "osType", n.osType);
  core::Read(j, "connectionType", n.connectionType);
  core::Read(j, "status", n.status);
  core::Read(j, "winrmSchemeIsSecure", n.winrmSchemeIsSecure);
  core::Read(j, "connectionCheckStatus", n.connectionCheckStatus);
  core::Read(j, "prerequisitesCheckStatus", n.prerequisitesCheckStatus);
  core::Read(j, "_id", n.ID);
  core::Read(j, "alias", n.alias);
  core::Read(j, "host", n.host);
  core::Read(j, "username", n.username);
  core::Read(j, "vaultId", n.vaultId);
  core::Read(j, "createdBy", n.createdBy);
  core::Read(j, "actionId", n.actionId);
  n.connectionCheckTime = ReadTime(j, "connectionCheckTime");
  n.prerequisitesCheckTime = ReadTime(j, "prerequisitesCheckTime");
  n.discoveryStartTime = ReadTime(j, "discoveryStartTime");
  core::Read(j, "id", n.ID0);
  return n;
}

namespace {
// The list member `data`: nullopt when absent, null or not a list.
template <class T, class F>
std::optional<std::vector<T>> readList(const json& j, F decode) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find("data");
  if (it == j.end() || !it->is_array()) return std::nullopt;
  std::vector<T> out;
  for (const auto& item : *it) out.push_back(decode(item));
  return out;
}
}  // namespace

NodeList DecodeNodeList(const std::string& body) {
  NodeList l;
  json j = core::ParseJson(body);
  core::Read(j, "status", l.status);
  l.data = readList<Node>(j, DecodeNode);
  for (const auto& c : core::GetArray(j, "cumulativeCount")) {
    CumulativeCount cc;
    core::Read(c, "label", cc.label);
    core::Read(c, "count", cc.count);
    l.cumulativeCount.push_back(cc);
  }
  return l;
}

WaveList DecodeWaveList(const std::string& body) {
  WaveList l;
  json j = core::ParseJson(body);
  core::Read(j, "status", l.status);
  l.data = readList<WaveSummary>(j, [](const json& item) {
    WaveSummary w;
    core::Read(item, "name", w.name);
    core::Read(item, "nodeCount", w.nodeCount);
    if (item.is_object()) {
      if (auto it = item.find("hostCount"); it != item.end()) {
        core::Read(*it, "linux", w.hostCount.linux);
        core::Read(*it, "windows", w.hostCount.windows);
      }
    }
    return w;
  });
  return l;
}

ProcessList DecodeProcessList(const std::string& body) {
  ProcessList l;
  json j = core::ParseJson(body);
  core::Read(j, "status", l.status);
  for (const auto& item : core::GetArray(j, "data")) {
    Process p;
    core::Read(item, "nodeId", p.nodeId);
    core::Read(item, "name", p.name);
    core::Read(item, "pid", p.pid);
    core::Read(item, "oldPid", p.oldPid);
    core::Read(item, "id", p.id);
    l.data.push_back(p);
  }
  return l;
}

StatusResponse DecodeStatusResponse(const std::string& body) {
  StatusResponse r;
  json j = core::ParseJson(body);
  core::Read(j, "status", r.status);
  core::Read(j, "message", r.message);
  return r;
}

ordered_json EncodeNode(const Node& n) {
  ordered_json j;
  j["classification"] = ordered_json{{"value", n.classification.value}};
  j["port"] = n.port;
  j["osType"] = n.osType;
  j["connectionType"] = n.connectionType;
  j["status"] = n.status;
  j["winrmSchemeIsSecure"] = n.winrmSchemeIsSecure;
  j["connectionCheckStatus"] = n.connectionCheckStatus;
  j["prerequisitesCheckStatus"] = n.prerequisitesCheckStatus;
  j["_id"] = n.ID;
  j["alias"] = n.alias;
  j["host"] = n.host;
  j["username"] = n.username;
  j["vaultId"] = n.vaultId;
  j["createdBy"] = n.createdBy;
  j["actionId"] = n.actionId;
  j["connectionCheckTime"] = core::FormatRFC3339(n.connectionCheckTime);
  j["prerequisitesCheckTime"] = core::FormatRFC3339(n.prerequisitesCheckTime);
  j["discoveryStartTime"] = core::FormatRFC3339(n.discoveryStartTime);
  j["id"] = n.ID0;
  return j;
}

ordered_json EncodeWave(const WaveSummary& w) {
  ordered_json j;
  j["name"] = w.name;
  j["nodeCount"] = w.nodeCount;
  j["hostCount"] = ordered_json{{"linux", w.hostCount.linux}, {"windows", w.hostCount.windows}};
  return j;
}

}  // namespace discover
