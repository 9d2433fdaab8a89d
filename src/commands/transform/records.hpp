#pragma once
// Transform profiles and transform actions as the appliance sends them.
// Decoding is lenient (core/json_record's rules): a member that is missing
// or of another type stays zero, list items that are not records are
// skipped; a body that is not a JSON list gives an empty list. Encoding writes
// every member in declaration order, times in RFC 3339 (the zero time when
// the server sent none), so listings show one stable shape.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_record.hpp"
#include "core/time_format.hpp"

namespace transform {

struct ProcessEntry {
  std::string name;
  int64_t pid = 0;
  std::string _id;
  int64_t oldPid = 0;
  std::string serviceName;
};

struct HostEntry {
  std::string hostName;
  std::string nodeId;
  std::string _id;
  std::string osType;
  core::Timestamp createdAt;
  std::vector<ProcessEntry> processes;
};

struct RuntimeNetwork {
  std::string state, _id, name, desc, value;
  core::Timestamp createdAt, updatedAt;
};

struct RuntimeLimit {
  std::string state, _id, minValue, maxValue;
  core::Timestamp createdAt, updatedAt;
};

struct RuntimeHostAlias {
  std::string state, _id, name, baseValue, value;
  core::Timestamp createdAt, updatedAt;
};

// Values the program does not look into are kept as the server sent them
// (always a list; one that was missing or not a list is empty).
using AnyList = core::KeptList;

struct ContainerRuntime {
  int64_t replica = 0;
  std::string _id;
  std::vector<RuntimeNetwork> networks;
  RuntimeLimit cpu, memory;
  std::vector<RuntimeHostAlias> hostAliases;
  AnyList envs = AnyList::array(), volumes = AnyList::array(), configMaps = AnyList::array(),
          secrets = AnyList::array();
  core::Timestamp createdAt, updatedAt;
};

struct AdditionalData {
  std::string buildBoxType;  // the profile's operating system
  int64_t xrayProcessCount = 0;
  AnyList latestDefaultProfileTransformAction = AnyList::array();
};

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
  core::Timestamp createdAt, updatedAt;
  int64_t v = 0;  // "__v", the record version
  std::string rootProfileId;
};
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
  core::Timestamp createdAt, updatedAt;
  int64_t v = 0;  // "__v", the record version
};
using TransformActions = std::vector<TransformAction>;

TransformProfileData DecodeProfiles(const std::string& body);
TransformActions DecodeActions(const std::string& body);

core::ordered_json EncodeProfile(const TranformProfile& p);
core::ordered_json EncodeAction(const TransformAction& a);

// The whole list, re-encoded and re-indented as listings print it.
std::string ProfilesJson(const TransformProfileData& profiles);
std::string ActionsJson(const TransformActions& actions);

}  // namespace transform
