#include "commands/transform/records.hpp"

#include "core/json_pretty.hpp"
#include "core/json_record.hpp"

namespace transform {

// The members each record reads, in the appliance's spelling.
template <class V>
void Fields(V& v, ProcessEntry& p) {
  v("name", p.name);
  v("pid", p.pid);
  v("_id", p._id);
  v("oldPid", p.oldPid);
  v("serviceName", p.serviceName);
}

template <class V>
void Fields(V& v, HostEntry& h) {
  v("hostName", h.hostName);
  v("nodeId", h.nodeId);
  v("_id", h._id);
  v("osType", h.osType);
  v("createdAt", h.createdAt);
  v("processes", h.processes);
}

template <class V>
void Fields(V& v, RuntimeNetwork& n) {
  v("state", n.state);
  v("_id", n._id);
  v("name", n.name);
  v("desc", n.desc);
  v("value", n.value);
  v("createdAt", n.createdAt);
  v("updatedAt", n.updatedAt);
}

template <class V>
void Fields(V& v, RuntimeLimit& l) {
  v("state", l.state);
  v("_id", l._id);
  v("minValue", l.minValue);
  v("maxValue", l.maxValue);
  v("createdAt", l.createdAt);
  v("updatedAt", l.updatedAt);
}

template <class V>
void Fields(V& v, RuntimeHostAlias& a) {
  v("state", a.state);
  v("_id", a._id);
  v("name", a.name);
  v("baseValue", a.baseValue);
  v("value", a.value);
  v("createdAt", a.createdAt);
  v("updatedAt", a.updatedAt);
}

template <class V>
void Fields(V& v, ContainerRuntime& r) {
  v("replica", r.replica);
  v("_id", r._id);
  v("networks", r.networks);
  v("cpu", r.cpu);
  v("memory", r.memory);
  v("hostAliases", r.hostAliases);
  v("envs", r.envs);
  v("volumes", r.volumes);
  v("configMaps", r.configMaps);
  v("secrets", r.secrets);
  v("createdAt", r.createdAt);
  v("updatedAt", r.updatedAt);
}

template <class V>
void Fields(V& v, AdditionalData& a) {
  v("buildBoxType", a.buildBoxType);
  v("xrayProcessCount", a.xrayProcessCount);
  v("latestDefaultProfileTransformAction", a.latestDefaultProfileTransformAction);
}

template <class V>
void Fields(V& v, TranformProfile& p) {
  v("_id", p._id);
  v("type", p.type);
  v("tags", p.tags);
  v("versions", p.versions);
  v("versionCounter", p.versionCounter);
  v("skipFileList", p.skipFileList);
  v("extraFileList", p.extraFileList);
  v("directTransfer", p.directTransfer);
  v("nodeProcessesMaps", p.nodeProcessesMaps);
  v("builtImages", p.builtImages);
  v("userId", p.userId);
  v("name", p.name);
  v("isBaseProfile", p.isBaseProfile);
  v("isDefaultProfile", p.isDefaultProfile);
  v("waveName", p.waveName);
  v("baseDockerfileText", p.baseDockerfileText);
  v("baseRunScript", p.baseRunScript);
  v("dockerfileText", p.dockerfileText);
  v("runScript", p.runScript);
  v("containerRuntime", p.containerRuntime);
  v("additionalData", p.additionalData);
  v("createdAt", p.createdAt);
  v("updatedAt", p.updatedAt);
  v("__v", p.v);
  v("rootProfileId", p.rootProfileId);
}

template <class V>
void Fields(V& v, TransformAction& a) {
  v("_id", a._id);
  v("action", a.action);
  v("actionId", a.actionId);
  v("addedBy", a.addedBy);
  v("nodeId", a.nodeId);
  v("statusCode", a.statusCode);
  v("stderr", a.stderr_);
  v("stdout", a.stdout_);
  v("pid", a.pid);
  v("process", a.process);
  v("profileId", a.profileId);
  v("message", a.message);
  v("createdAt", a.createdAt);
  v("updatedAt", a.updatedAt);
  v("__v", a.v);
}

namespace {

using core::ordered_json;
using core::Timestamp;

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

// Long listings: decoded as read, without a document.
TransformProfileData DecodeProfiles(const std::string& body) { return core::ReadRecordList<TranformProfile>(body); }
TransformActions DecodeActions(const std::string& body) { return core::ReadRecordList<TransformAction>(body); }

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
