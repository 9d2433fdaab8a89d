#pragma once
// The appliance's inventory as it sends it: projects (waves), their nodes
// and the processes discovery found. Decoding is lenient: members that are
// missing or of another type stay empty, a body that is not JSON gives an
// empty record.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/json_pretty.hpp"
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

NodeList DecodeNodeList(std::string_view body);
// The node listing with each node handed to `onNode` as it is read instead
// of kept (head.data then holds an empty list when the answer had one);
// false, and an empty head, when the body is not JSON.
// One pass: onList() comes before each list's nodes (a later list replaces
// an earlier one), and on false the caller drops what it was handed.
// `tableOnly` reads only the members the node table shows.
bool ReadNodeList(std::string_view body, NodeList& head, const std::function<void()>& onList,
                  const std::function<void(Node&&)>& onNode, bool tableOnly = false);
// Checks the whole answer first, then hands on the nodes of its last list:
// nothing is handed on from a broken answer (for output written as it goes).
bool StreamNodeList(std::string_view body, NodeList& head, const std::function<void(Node&&)>& onNode);
WaveList DecodeWaveList(std::string_view body);
ProcessList DecodeProcessList(std::string_view body);
StatusResponse DecodeStatusResponse(const std::string& body);

// Every member of Node in declaration order, times in RFC 3339.
core::ordered_json EncodeNode(const Node& n);
// The same members, written in the re-indenter's layout.
void WriteNode(core::PrettyWriter& w, const Node& n);
core::ordered_json EncodeWave(const WaveSummary& w);

}  // namespace discover
