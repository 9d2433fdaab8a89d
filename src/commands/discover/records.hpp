#pragma once
// The discover family's records, each with its members: the appliance's
// inventory as it sends it (projects (waves), their nodes and the processes
// discovery found), a node sent to be added, and what a process probe
// logged. Decoding is lenient: members that are missing or of another type
// stay empty, a body that is not JSON gives an empty record.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json_pretty.hpp"
#include "base/json_record.hpp"
#include "base/json_util.hpp"
#include "base/time_format.hpp"

namespace discover {

struct Classification {
  std::string value;
};

template <class V>
void Fields(V& v, Classification& c) {
  v("value", c.value);
}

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
  base::Timestamp connectionCheckTime;
  base::Timestamp prerequisitesCheckTime;
  base::Timestamp discoveryStartTime;
  std::string ID0;  // "id"
};

template <class V>
void Fields(V& v, Node& n) {
  v("classification", n.classification);
  v("port", n.port);
  v("osType", n.osType);
  v("connectionType", n.connectionType);
  v("status", n.status);
  v("winrmSchemeIsSecure", n.winrmSchemeIsSecure);
  v("connectionCheckStatus", n.connectionCheckStatus);
  v("prerequisitesCheckStatus", n.prerequisitesCheckStatus);
  v("_id", n.ID);
  v("alias", n.alias);
  v("host", n.host);
  v("username", n.username);
  v("vaultId", n.vaultId);
  v("createdBy", n.createdBy);
  v("actionId", n.actionId);
  v("connectionCheckTime", n.connectionCheckTime);
  v("prerequisitesCheckTime", n.prerequisitesCheckTime);
  v("discoveryStartTime", n.discoveryStartTime);
  v("id", n.ID0);
}

// The members the node table shows; a long listing skips the rest.
template <class V>
void TableFields(V& v, Node& n) {
  v("status", n.status);
  v("connectionCheckStatus", n.connectionCheckStatus);
  v("prerequisitesCheckStatus", n.prerequisitesCheckStatus);
  v("alias", n.alias);
  v("host", n.host);
  v("discoveryStartTime", n.discoveryStartTime);
}

struct CumulativeCount {
  std::string label;
  int64_t count = 0;
};

template <class V>
void Fields(V& v, CumulativeCount& c) {
  v("label", c.label);
  v("count", c.count);
}

struct NodeList {
  bool status = false;
  std::optional<std::vector<Node>> data;  // nullopt: the answer had no list
  std::vector<CumulativeCount> cumulativeCount;
  const std::vector<Node>& nodes() const;
};

// The listing's members but its list, which is read as it comes.
template <class V>
void Fields(V& v, NodeList& l) {
  v("status", l.status);
  v("cumulativeCount", l.cumulativeCount);
}

struct HostCount {
  int64_t linux = 0;
  int64_t windows = 0;
};

template <class V>
void Fields(V& v, HostCount& h) {
  v("linux", h.linux);
  v("windows", h.windows);
}

struct WaveSummary {
  std::string name;
  int64_t nodeCount = 0;
  HostCount hostCount;
};

template <class V>
void Fields(V& v, WaveSummary& w) {
  v("name", w.name);
  v("nodeCount", w.nodeCount);
  v("hostCount", w.hostCount);
}

struct WaveList {
  bool status = false;
  std::optional<std::vector<WaveSummary>> data;
};

template <class V>
void Fields(V& v, WaveList& l) {
  v("status", l.status);
}

struct Process {
  std::string nodeId;
  std::string name;
  int64_t pid = 0;
  int64_t oldPid = 0;
  std::string id;
};

template <class V>
void Fields(V& v, Process& p) {
  v("nodeId", p.nodeId);
  v("name", p.name);
  v("pid", p.pid);
  v("oldPid", p.oldPid);
  v("id", p.id);
}

struct ProcessList {
  bool status = false;
  std::vector<Process> data;
};

template <class V>
void Fields(V& v, ProcessList& l) {
  v("status", l.status);
  v("data", l.data);
}

struct StatusResponse {
  bool status = false;
  std::string message;
};

template <class V>
void Fields(V& v, StatusResponse& r) {
  v("status", r.status);
  v("message", r.message);
}

// One node of an add request, members in the order the appliance expects.
struct NodeEntry {
  std::string alias;
  std::string connectionType;
  std::string host;
  std::string osType;
  int64_t port = 0;
  std::string username;
  std::string vaultId;
  bool winrmSchemeIsSecure = false;
};

template <class V>
void Fields(V& v, NodeEntry& n) {
  v("alias", n.alias);
  v("connectionType", n.connectionType);
  v("host", n.host);
  v("osType", n.osType);
  v("port", n.port);
  v("username", n.username);
  v("vaultId", n.vaultId);
  v("winrmSchemeIsSecure", n.winrmSchemeIsSecure);
}

// What the probe of a process logged.
struct ProbeData {
  std::string timestamp;
  int64_t pid = 0;
  std::string logMessage;
  std::string action;
  std::string status;
  std::string level;
  std::string relayPayload;
  std::vector<int64_t> attachedPids;
};

template <class V>
void Fields(V& v, ProbeData& d) {
  v("timestamp", d.timestamp);
  v("pid", d.pid);
  v("logMessage", d.logMessage);
  v("action", d.action);
  v("status", d.status);
  v("level", d.level);
  v("relayPayload", d.relayPayload);
  v("attachedPids", d.attachedPids);
}

struct ProbeLogEntry {
  std::string ID;  // "_id"
  std::string nodeId;
  ProbeData data;
  base::Timestamp createdAt;
  base::Timestamp updatedAt;
  int64_t v = 0;  // "__v"
};

template <class V>
void Fields(V& v, ProbeLogEntry& e) {
  v("_id", e.ID);
  v("nodeId", e.nodeId);
  v("data", e.data);
  v("createdAt", e.createdAt);
  v("updatedAt", e.updatedAt);
  v("__v", e.v);
}

struct ProbeLogResponse {
  std::vector<ProbeLogEntry> action;
  int64_t count = 0;
};

template <class V>
void Fields(V& v, ProbeLogResponse& r) {
  v("count", r.count);
  v("action", r.action);
}

NodeList DecodeNodeList(std::string_view body);
// The node listing with each node handed to `onNode` as it is read instead
// of kept (head.data then holds an empty list when the answer had one);
// false, and an empty head, when the body is not JSON.
// One pass: onList() comes before each list's nodes (a later list replaces
// an earlier one), and on false the caller drops what it was handed.
// `tableOnly` reads only the members the node table shows.
bool ReadNodeList(std::string_view body, NodeList& head, const std::function<void()>& onList,
                  const std::function<void(Node&&)>& onNode, bool tableOnly = false);
// The node listing read as its answer arrives, with ReadNodeList's
// decisions on the whole text; only the unread part of a node (or of a
// member) is held. Begin starts an answer (again after a redirect's body),
// Take hands it on piece by piece, End gives the head: false, and an empty
// head, when the answer was no JSON object or broken.
class NodeListReader {
 public:
  NodeListReader(std::function<void()> onList, std::function<void(Node&&)> onNode, bool tableOnly = false);
  void Begin();
  void Take(std::string_view piece);
  bool End(NodeList& head);

 private:
  enum class State { Start, Members, Nodes, Closed, Other, Broken };
  bool step(bool last);
  bool settled(bool last);
  void run(bool last);

  std::function<void()> onList_;
  std::function<void(Node&&)> onNode_;
  bool tableOnly_;
  State state_ = State::Start;
  std::string window_;  // the text not read yet (and the step in hand)
  size_t want_ = 0;     // the unread text a step that ran out waits for
  base::JsonReader r_{std::string_view()};
  base::RecordReader in_{r_};
  NodeList head_;
  bool list_ = false;
  Node node_;
};
// Checks the whole answer first, then hands on the nodes of its last list:
// nothing is handed on from a broken answer (for output written as it goes).
bool StreamNodeList(std::string_view body, NodeList& head, const std::function<void(Node&&)>& onNode);
WaveList DecodeWaveList(std::string_view body);
ProcessList DecodeProcessList(std::string_view body);
StatusResponse DecodeStatusResponse(const std::string& body);

// Every member of Node in declaration order, times in RFC 3339.
base::ordered_json EncodeNode(const Node& n);
// The same members, written in the re-indenter's layout.
void WriteNode(base::PrettyWriter& w, const Node& n);
base::ordered_json EncodeWave(const WaveSummary& w);

}  // namespace discover
