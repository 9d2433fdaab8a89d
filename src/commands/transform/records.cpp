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

// Long listings: decoded as read, without a document.
TransformProfileData DecodeProfiles(const std::string& body) { return core::DecodeRecordList<TranformProfile>(body); }
TransformActions DecodeActions(const std::string& body) { return core::DecodeRecordList<TransformAction>(body); }

core::ordered_json EncodeProfile(const TranformProfile& p) { return core::EncodeRecord(p); }

core::ordered_json EncodeAction(const TransformAction& a) {
  core::ordered_json j = core::EncodeRecord(a);
  if (a.stderr_.empty()) j.erase("stderr");
  return j;
}

std::string ProfilesJson(const TransformProfileData& profiles) {
  return core::PrettyOrEmpty(core::EncodeJson(core::EncodeMember(profiles)));
}

std::string ActionsJson(const TransformActions& actions) {
  core::ordered_json list = core::ordered_json::array();
  for (const auto& a : actions) list.push_back(EncodeAction(a));
  return core::PrettyOrEmpty(core::EncodeJson(list));
}

}  // namespace transform
