#include "commands/transform/records.hpp"

#include <limits>

#include "core/json_pretty.hpp"

namespace transform {
namespace {

using core::ordered_json;
using core::Timestamp;

// Parsed in member order, so values kept whole re-encode as they came.
ordered_json parse(const std::string& body) { return ordered_json::parse(body, nullptr, false); }

const ordered_json* member(const ordered_json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

void read(const ordered_json& o, const char* key, std::string& out) {
  if (auto m = member(o, key); m && m->is_string()) out = m->get<std::string>();
}
void read(const ordered_json& o, const char* key, bool& out) {
  if (auto m = member(o, key); m && m->is_boolean()) out = m->get<bool>();
}
void read(const ordered_json& o, const char* key, int64_t& out) {
  auto m = member(o, key);
  if (m == nullptr || !m->is_number_integer()) return;
  if (m->is_number_unsigned() && m->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) return;
  out = m->get<int64_t>();
}
void read(const ordered_json& o, const char* key, Timestamp& out) {
  std::string text;
  read(o, key, text);
  if (auto t = core::ParseRFC3339(text)) out = *t;
}
void read(const ordered_json& o, const char* key, AnyList& out) {
  if (auto m = member(o, key); m && m->is_array()) out = *m;
}
void read(const ordered_json& o, const char* key, std::vector<std::string>& out) {
  auto m = member(o, key);
  if (m == nullptr || !m->is_array()) return;
  for (const auto& item : *m) out.push_back(item.is_string() ? item.get<std::string>() : "");
}

template <class T, class F>
void readList(const ordered_json& o, const char* key, std::vector<T>& out, F decode) {
  auto m = member(o, key);
  if (m == nullptr || !m->is_array()) return;
  for (const auto& item : *m) {
    T v;
    decode(item, v);
    out.push_back(std::move(v));
  }
}

const ordered_json& child(const ordered_json& o, const char* key) {
  static const ordered_json none;
  auto m = member(o, key);
  return m ? *m : none;
}

void decode(const ordered_json& j, ProcessEntry& p) {
  read(j, "name", p.name);
  read(j, "pid", p.pid);
  read(j, "_id", p._id);
  read(j, "oldPid", p.oldPid);
  read(j, "serviceName", p.serviceName);
}

void decode(const ordered_json& j, HostEntry& h) {
  read(j, "hostName", h.hostName);
  read(j, "nodeId", h.nodeId);
  read(j, "_id", h._id);
  read(j, "osType", h.osType);
  read(j, "createdAt", h.createdAt);
  readList(j, "processes", h.processes, [](const ordered_json& i, ProcessEntry& p) { decode(i, p); });
}

void decode(const ordered_json& j, RuntimeNetwork& n) {
  read(j, "state", n.state);
  read(j, "_id", n._id);
  read(j, "name", n.name);
  read(j, "desc", n.desc);
  read(j, "value", n.value);
  read(j, "createdAt", n.createdAt);
  read(j, "updatedAt", n.updatedAt);
}

void decode(const ordered_json& j, RuntimeLimit& l) {
  read(j, "state", l.state);
  read(j, "_id", l._id);
  read(j, "minValue", l.minValue);
  read(j, "maxValue", l.maxValue);
  read(j, "createdAt", l.createdAt);
  read(j, "updatedAt", l.updatedAt);
}

void decode(const ordered_json& j, RuntimeHostAlias& a) {
  read(j, "state", a.state);
  read(j, "_id", a._id);
  read(j, "name", a.name);
  read(j, "baseValue", a.baseValue);
  read(j, "value", a.value);
  read(j, "createdAt", a.createdAt);
  read(j, "updatedAt", a.updatedAt);
}

void decode(const ordered_json& j, ContainerRuntime& r) {
  read(j, "replica", r.replica);
  read(j, "_id", r._id);
  readList(j, "networks", r.networks, [](const ordered_json& i, RuntimeNetwork& n) { decode(i, n); });
  decode(child(j, "cpu"), r.cpu);
  decode(child(j, "memory"), r.memory);
  readList(j, "hostAliases", r.hostAliases, [](const ordered_json& i, RuntimeHostAlias& a) { decode(i, a); });
  read(j, "envs", r.envs);
  read(j, "volumes", r.volumes);
  read(j, "configMaps", r.configMaps);
  read(j, "secrets", r.secrets);
  read(j, "createdAt", r.createdAt);
  read(j, "updatedAt", r.updatedAt);
}

void decode(const ordered_json& j, TranformProfile& p) {
  read(j, "_id", p._id);
  read(j, "type", p.type);
  read(j, "tags", p.tags);
  read(j, "versions", p.versions);
  read(j, "versionCounter", p.versionCounter);
  read(j, "skipFileList", p.skipFileList);
  read(j, "extraFileList", p.extraFileList);
  read(j, "directTransfer", p.directTransfer);
  readList(j, "nodeProcessesMaps", p.nodeProcessesMaps, [](const ordered_json& i, HostEntry& h) { decode(i, h); });
  read(j, "builtImages", p.builtImages);
  read(j, "userId", p.userId);
  read(j, "name", p.name);
  read(j, "isBaseProfile", p.isBaseProfile);
  read(j, "isDefaultProfile", p.isDefaultProfile);
  read(j, "waveName", p.waveName);
  read(j, "baseDockerfileText", p.baseDockerfileText);
  read(j, "baseRunScript", p.baseRunScript);
  read(j, "dockerfileText", p.dockerfileText);
  read(j, "runScript", p.runScript);
  decode(child(j, "containerRuntime"), p.containerRuntime);
  const ordered_json& extra = child(j, "additionalData");
  read(extra, "buildBoxType", p.additionalData.buildBoxType);
  read(extra, "xrayProcessCount", p.additionalData.xrayProcessCount);
  read(extra, "latestDefaultProfileTransformAction", p.additionalData.latestDefaultProfileTransformAction);
  read(j, "createdAt", p.createdAt);
  read(j, "updatedAt", p.updatedAt);
  read(j, "__v", p.v);
  read(j, "rootProfileId", p.rootProfileId);
}

void decode(const ordered_json& j, TransformAction& a) {
  read(j, "_id", a._id);
  read(j, "action", a.action);
  read(j, "actionId", a.actionId);
  read(j, "addedBy", a.addedBy);
  read(j, "nodeId", a.nodeId);
  read(j, "statusCode", a.statusCode);
  read(j, "stderr", a.stderr_);
  read(j, "stdout", a.stdout_);
  read(j, "pid", a.pid);
  read(j, "process", a.process);
  read(j, "profileId", a.profileId);
  read(j, "message", a.message);
  read(j, "createdAt", a.createdAt);
  read(j, "updatedAt", a.updatedAt);
  read(j, "__v", a.v);
}

template <class T>
std::vector<T> decodeList(const std::string& body) {
  std::vector<T> out;
  ordered_json j = parse(body);
  if (!j.is_array()) return out;
  for (const auto& item : j) {
    T v;
    decode(item, v);
    out.push_back(std::move(v));
  }
  return out;
}

std::string stamp(const Timestamp& t) { return core::FormatRFC3339(t); }

template <class T, class F>
ordered_json encodeList(const std::vector<T>& items, F encode) {
  ordered_json out = ordered_json::array();
  for (const auto& i : items) out.push_back(encode(i));
  return out;
}

ordered_json encode(const RuntimeLimit& l) {
  return {{"state", l.state},   {"_id", l._id},
          {"minValue", l.minValue}, {"maxValue", l.maxValue},
          {"createdAt", stamp(l.createdAt)}, {"updatedAt", stamp(l.updatedAt)}};
}

ordered_json encode(const HostEntry& h) {
  return {{"hostName", h.hostName},
          {"nodeId", h.nodeId},
          {"_id", h._id},
          {"osType", h.osType},
          {"createdAt", stamp(h.createdAt)},
          {"processes", encodeList(h.processes, [](const ProcessEntry& p) {
             return ordered_json{{"name", p.name},
                                 {"pid", p.pid},
                                 {"_id", p._id},
                                 {"oldPid", p.oldPid},
                                 {"serviceName", p.serviceName}};
           })}};
}

ordered_json encode(const ContainerRuntime& r) {
  return {{"replica", r.replica},
          {"_id", r._id},
          {"networks", encodeList(r.networks, [](const RuntimeNetwork& n) {
             return ordered_json{{"state", n.state}, {"_id", n._id}, {"name", n.name}, {"desc", n.desc},
                                 {"value", n.value}, {"createdAt", stamp(n.createdAt)},
                                 {"updatedAt", stamp(n.updatedAt)}};
           })},
          {"cpu", encode(r.cpu)},
          {"memory", encode(r.memory)},
          {"hostAliases", encodeList(r.hostAliases, [](const RuntimeHostAlias& a) {
             return ordered_json{{"state", a.state}, {"_id", a._id}, {"name", a.name},
                                 {"baseValue", a.baseValue}, {"value", a.value},
                                 {"createdAt", stamp(a.createdAt)}, {"updatedAt", stamp(a.updatedAt)}};
           })},
          {"envs", r.envs},
          {"volumes", r.volumes},
          {"configMaps", r.configMaps},
          {"secrets", r.secrets},
          {"createdAt", stamp(r.createdAt)},
          {"updatedAt", stamp(r.updatedAt)}};
}

}  // namespace

TransformProfileData DecodeProfiles(const std::string& body) { return decodeList<TranformProfile>(body); }
TransformActions DecodeActions(const std::string& body) { return decodeList<TransformAction>(body); }

ordered_json EncodeProfile(const TranformProfile& p) {
  ordered_json j;
  j["_id"] = p._id;
  j["type"] = p.type;
  j["tags"] = p.tags;
  j["versions"] = p.versions;
  j["versionCounter"] = p.versionCounter;
  j["skipFileList"] = p.skipFileList;
  j["extraFileList"] = p.extraFileList;
  j["directTransfer"] = p.directTransfer;
  j["nodeProcessesMaps"] = encodeList(p.nodeProcessesMaps, [](const HostEntry& h) { return encode(h); });
  j["builtImages"] = p.builtImages;
  j["userId"] = p.userId;
  j["name"] = p.name;
  j["isBaseProfile"] = p.isBaseProfile;
  j["isDefaultProfile"] = p.isDefaultProfile;
  j["waveName"] = p.waveName;
  j["baseDockerfileText"] = p.baseDockerfileText;
  j["baseRunScript"] = p.baseRunScript;
  j["dockerfileText"] = p.dockerfileText;
  j["runScript"] = p.runScript;
  j["containerRuntime"] = encode(p.containerRuntime);
  j["additionalData"] = {{"buildBoxType", p.additionalData.buildBoxType},
                         {"xrayProcessCount", p.additionalData.xrayProcessCount},
                         {"latestDefaultProfileTransformAction", p.additionalData.latestDefaultProfileTransformAction}};
  j["createdAt"] = stamp(p.createdAt);
  j["updatedAt"] = stamp(p.updatedAt);
  j["__v"] = p.v;
  j["rootProfileId"] = p.rootProfileId;
  return j;
}

ordered_json EncodeAction(const TransformAction& a) {
  ordered_json j;
  j["_id"] = a._id;
  j["action"] = a.action;
  j["actionId"] = a.actionId;
  j["addedBy"] = a.addedBy;
  j["nodeId"] = a.nodeId;
  j["statusCode"] = a.statusCode;
  if (!a.stderr_.empty()) j["stderr"] = a.stderr_;
  j["stdout"] = a.stdout_;
  j["pid"] = a.pid;
  j["process"] = a.process;
  j["profileId"] = a.profileId;
  j["message"] = a.message;
  j["createdAt"] = stamp(a.createdAt);
  j["updatedAt"] = stamp(a.updatedAt);
  j["__v"] = a.v;
  return j;
}

std::string ProfilesJson(const TransformProfileData& profiles) {
  return core::PrettyOrEmpty(core::EncodeJson(encodeList(profiles, EncodeProfile)));
}

std::string ActionsJson(const TransformActions& actions) {
  return core::PrettyOrEmpty(core::EncodeJson(encodeList(actions, EncodeAction)));
}

}  // namespace transform
