#pragma once
// Transform profiles and transform actions as the appliance sends them, and
// the vault records image creation reads, each with its members.
// Decoding is lenient (core/json_record's rules): a member that is missing
// or of another type stays zero, list items that are not records are
// skipped; a body that is not a JSON list gives an empty list. Encoding writes
// every member in declaration order, times in RFC 3339 (the zero time when
// the server sent none), so listings show one stable shape.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/vaults/records.hpp"
#include "base/json_record.hpp"
#include "base/time_format.hpp"

namespace transform {

struct ProcessEntry {
  std::string name;
  int64_t pid = 0;
  std::string _id;
  int64_t oldPid = 0;
  std::string serviceName;
};

template <class V>
void Fields(V& v, ProcessEntry& p) {
  v("name", p.name);
  v("pid", p.pid);
  v("_id", p._id);
  v("oldPid", p.oldPid);
  v("serviceName", p.serviceName);
}

struct HostEntry {
  std::string hostName;
  std::string nodeId;
  std::string _id;
  std::string osType;
  base::Timestamp createdAt;
  std::vector<ProcessEntry> processes;
};

template <class V>
void Fields(V& v, HostEntry& h) {
  v("hostName", h.hostName);
  v("nodeId", h.nodeId);
  v("_id", h._id);
  v("osType", h.osType);
  v("createdAt", h.createdAt);
  v("processes", h.processes);
}

struct RuntimeNetwork {
  std::string state, _id, name, desc, value;
  base::Timestamp createdAt, updatedAt;
};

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

struct RuntimeLimit {
  std::string state, _id, minValue, maxValue;
  base::Timestamp createdAt, updatedAt;
};

template <class V>
void Fields(V& v, RuntimeLimit& l) {
  v("state", l.state);
  v("_id", l._id);
  v("minValue", l.minValue);
  v("maxValue", l.maxValue);
  v("createdAt", l.createdAt);
  v("updatedAt", l.updatedAt);
}

struct RuntimeHostAlias {
  std::string state, _id, name, baseValue, value;
  base::Timestamp createdAt, updatedAt;
};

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

// Values the program does not look into are kept as the server sent them
// (always a list; one that was missing or not a list is empty).
using AnyList = base::KeptList;

struct ContainerRuntime {
  int64_t replica = 0;
  std::string _id;
  std::vector<RuntimeNetwork> networks;
  RuntimeLimit cpu, memory;
  std::vector<RuntimeHostAlias> hostAliases;
  AnyList envs = AnyList::array(), volumes = AnyList::array(), configMaps = AnyList::array(),
          secrets = AnyList::array();
  base::Timestamp createdAt, updatedAt;
};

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

struct AdditionalData {
  std::string buildBoxType;  // the profile's operating system
  int64_t xrayProcessCount = 0;
  AnyList latestDefaultProfileTransformAction = AnyList::array();
};

template <class V>
void Fields(V& v, AdditionalData& a) {
  v("buildBoxType", a.buildBoxType);
  v("xrayProcessCount", a.xrayProcessCount);
  v("latestDefaultProfileTransformAction", a.latestDefaultProfileTransformAction);
}

// The record keeps the appliance's spelling.
struct TranformProfile {
  std::string _id;
  std::string type;
  AnyList tags = AnyList::array();
  std::vector<std::string> versions;
  int64_t versionCounter = 0;
  AnyList skipFileList = AnyList::array();
  AnyList extraFileList = AnyList::array();
  bool directTransfer = false;
  std::vector<HostEntry> nodeProcessesMaps;
  AnyList builtImages = AnyList::array();
  std::string userId;
  std::string name;
  bool isBaseProfile = false;
  bool isDefaultProfile = false;
  std::string waveName;
  std::string baseDockerfileText;
  std::string baseRunScript;
  std::string dockerfileText;
  std::string runScript;
  ContainerRuntime containerRuntime;
  AdditionalData additionalData;
  base::Timestamp createdAt, updatedAt;
  int64_t v = 0;  // "__v", the record version
  std::string rootProfileId;
};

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

using TransformProfileData = std::vector<TranformProfile>;

struct TransformAction {
  std::string _id;
  std::string action;
  std::string actionId;
  std::string addedBy;
  std::string nodeId;
  int64_t statusCode = 0;
  std::string stderr_;  // "stderr"; left out of the JSON when empty
  std::string stdout_;  // "stdout"
  std::string pid;
  std::string process;
  std::string profileId;
  std::string message;
  base::Timestamp createdAt, updatedAt;
  int64_t v = 0;  // "__v", the record version
};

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

using TransformActions = std::vector<TransformAction>;

// The vault records image creation reads.
struct BuildBoxVault {
  std::string prerequisitesCheckStatus;
  std::string discriminator;
  std::string _id;
  std::string name;
  std::string type;
  base::Timestamp prerequisitesCheckTime;
};

template <class V>
void Fields(V& v, BuildBoxVault& b) {
  v("prerequisitesCheckStatus", b.prerequisitesCheckStatus);
  v("discriminator", b.discriminator);
  v("_id", b._id);
  v("name", b.name);
  v("type", b.type);
  v("prerequisitesCheckTime", b.prerequisitesCheckTime);
}

using BuildBoxVaults = vaults::VaultPage<BuildBoxVault>;

struct ContainerRegistryVault {
  std::string discriminator;
  std::string _id;
  std::string name;
  std::string type;
};

template <class V>
void Fields(V& v, ContainerRegistryVault& c) {
  v("discriminator", c.discriminator);
  v("_id", c._id);
  v("name", c.name);
  v("type", c.type);
}

using ContainerRegistryVaults = vaults::VaultPage<ContainerRegistryVault>;

struct RCVbuildBoxDetails {
  std::string _id;
  std::string buildBoxUsername;
  std::string host;
  int64_t port = 0;
  std::string vaultId;
  std::string osType;
};

template <class V>
void Fields(V& v, RCVbuildBoxDetails& d) {
  v("_id", d._id);
  v("buildBoxUsername", d.buildBoxUsername);
  v("host", d.host);
  v("port", d.port);
  v("vaultId", d.vaultId);
  v("osType", d.osType);
}

struct ContainerRegistry {
  std::string discriminator;
  std::string _id;
  std::string registryType;
  std::string server;
  std::string vaultId;
  std::string name;
  std::string type;
  std::string userId;
  base::Timestamp createdAt, updatedAt;
  int64_t v = 0;  // "__v"
};

template <class V>
void Fields(V& v, ContainerRegistry& r) {
  v("discriminator", r.discriminator);
  v("_id", r._id);
  v("registryType", r.registryType);
  v("server", r.server);
  v("vaultId", r.vaultId);
  v("name", r.name);
  v("type", r.type);
  v("userId", r.userId);
  v("createdAt", r.createdAt);
  v("updatedAt", r.updatedAt);
  v("__v", r.v);
}

TransformProfileData DecodeProfiles(const std::string& body);
TransformActions DecodeActions(const std::string& body);

base::ordered_json EncodeProfile(const TranformProfile& p);
base::ordered_json EncodeAction(const TransformAction& a);

// The whole list, re-encoded and re-indented as listings print it.
std::string ProfilesJson(const TransformProfileData& profiles);
std::string ActionsJson(const TransformActions& actions);

}  // namespace transform
