#pragma once
// The appliance's inventory as it sends it: projects (waves), their nodes
// and the processes discovery found. Decoding is lenient: members that are
// missing or of another type stay empty, a body that is not JSON gives an
// empty record.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_util.hpp"
#include "core/time_format.hpp"

namespace discover {

struct Classification {
  std::string value;
};

struct Node {
  Classification classification;
  int64_t port = 0;
  std::string osType;
  std::string connectionType;
  std::string status;
  bool winrmSchemeIsSecure = false;
  std::string connectionCheckStatus;
  std::string prerequisitesCheckStatus;
  std::string ID;  // "_id"
  std::string alias;
  std::string host;
  std::string username;
  std::string vaultId;
  std::string createdBy;
  std::string actionId;
  core::Timestamp connectionCheckTime;
  core::Timestamp prerequisitesCheckTime;
  core::Timestamp discoveryStartTime;
  std::string ID0;  // "id"
};

struct CumulativeCount {
  std::string label;
  int64_t count = 0;
};

struct NodeList {
  bool status = false;
  std::optional<std::vector<Node>> data;  // nullopt: the answer had no list
  std::vector<CumulativeCount> cumulativeCount;
  const std::vector<Node>& nodes() const;
};

struct HostCount {
  int64_t linux = 0;
  int64_t windows = 0;
};

struct WaveSummary {
  std::string name;
  int64_t nodeCount = 0;
  HostCount hostCount;
};

struct WaveList {
  bool status = false;
  std::optional<std::vector<WaveSummary>> data;
};

struct Process {
  std::string nodeId;
  std::string name;
  int64_t pid = 0;
  int64_t oldPid = 0;
  std::string id;
};

struct ProcessList {
  bool status = false;
  std::vector<Process> data;
};

struct StatusResponse {
  bool status = false;
  std::string message;
};

Node DecodeNode(const core::json& j);
NodeList DecodeNodeList(const std::string& body);
WaveList DecodeWaveList(const std::string& body);
ProcessList DecodeProcessList(const std::string& body);
StatusResponse DecodeStatusResponse(const std::string& body);

// A time member: RFC 3339 text, anything else leaves the zero time.
core::Timestamp ReadTime(const core::json& obj, const char* key);

// Every member of Node in declaration order, times in RFC 3339.
core::ordered_json EncodeNode(const Node& n);
core::ordered_json EncodeWave(const WaveSummary& w);

}  // namespace discover
