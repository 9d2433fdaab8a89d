#include "commands/discover/inventory_records.hpp"

#include "core/json_pretty.hpp"
#include "core/json_record.hpp"

namespace discover {

using core::json;
using core::ordered_json;

const std::vector<Node>& NodeList::nodes() const {
  static const std::vector<Node> none;
  return data ? *data : none;
}

// The members each record reads, in the appliance's spelling.
template <class V>
void Fields(V& v, Classification& c) {
  v("value", c.value);
}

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

template <class V>
void Fields(V& v, CumulativeCount& c) {
  v("label", c.label);
  v("count", c.count);
}

// The listing's members but its list, which is read as it comes.
template <class V>
void Fields(V& v, NodeList& l) {
  v("status", l.status);
  v("cumulativeCount", l.cumulativeCount);
}

template <class V>
void Fields(V& v, HostCount& h) {
  v("linux", h.linux);
  v("windows", h.windows);
}

template <class V>
void Fields(V& v, WaveSummary& w) {
  v("name", w.name);
  v("nodeCount", w.nodeCount);
  v("hostCount", w.hostCount);
}

template <class V>
void Fields(V& v, WaveList& l) {
  v("status", l.status);
}

template <class V>
void Fields(V& v, Process& p) {
  v("nodeId", p.nodeId);
  v("name", p.name);
  v("pid", p.pid);
  v("oldPid", p.oldPid);
  v("id", p.id);
}

template <class V>
void Fields(V& v, ProcessList& l) {
  v("status", l.status);
  v("data", l.data);
}

template <class V>
void Fields(V& v, StatusResponse& r) {
  v("status", r.status);
  v("message", r.message);
}

namespace {

// One node serves a whole list: before each item the members `list` names
// go back to their zero values (texts keep their room, so a long list
// hardly allocates) and are read again; `onNode` sees only those members.
template <class L>
void forEachNode(core::RecordReader& in, const std::function<void(Node&&)>& onNode, L list) {
  Node n;
  auto zero = [](const char*, auto& member) { member = std::decay_t<decltype(member)>{}; };
  in.ForElements([&] {
    list(zero, n);
    in.Into(n, list);
    onNode(std::move(n));
  });
}

// The listing's members in one pass; `data` decides what a "data" member
// does with the reader (a later member replaces an earlier one, as in a
// document) and returns whether it was a list.
template <class F>
bool readNodeListMembers(std::string_view body, NodeList& head, F data) {
  NodeList l;
  bool list = false;
  core::JsonReader r(body);
  core::RecordReader in(r);
  in.ForMembers([&](std::string_view key) {
    if (key == "data") {
      list = data(in);
    } else if (!in.Member(key, l)) {
      r.Skip();
    }
  });
  if (!r.Finish()) {
    head = NodeList{};
    return false;
  }
  head = std::move(l);
  if (list) head.data.emplace();
  return true;
}

}  // namespace

bool ReadNodeList(std::string_view body, NodeList& head, const std::function<void()>& onList,
                  const std::function<void(Node&&)>& onNode, bool tableOnly) {
  return readNodeListMembers(body, head, [&](core::RecordReader& in) {
    core::JsonReader& r = in.reader();
    if (r.Peek() != core::JsonReader::Kind::Array) {
      r.Skip();
      return false;
    }
    onList();
    if (tableOnly) {
      forEachNode(in, onNode, [](auto& v, Node& node) { TableFields(v, node); });
    } else {
      forEachNode(in, onNode, [](auto& v, Node& node) { Fields(v, node); });
    }
    return true;
  });
}

bool StreamNodeList(std::string_view body, NodeList& head, const std::function<void(Node&&)>& onNode) {
  // The whole answer is checked first and the last list found, so nothing
  // is handed on from an answer that turns out broken.
  size_t dataAt = 0;
  bool ok = readNodeListMembers(body, head, [&](core::RecordReader& in) {
    core::JsonReader& r = in.reader();
    bool list = r.Peek() == core::JsonReader::Kind::Array;
    dataAt = r.Offset();
    r.Skip();
    return list;
  });
  if (!ok || !head.data) return ok;
  core::JsonReader items(body.substr(dataAt));
  core::RecordReader in(items);
  forEachNode(in, onNode, [](auto& v, Node& node) { Fields(v, node); });
  return true;
}

NodeList DecodeNodeList(std::string_view body) {
  NodeList l;
  std::vector<Node> nodes;
  if (ReadNodeList(body, l, [&] { nodes.clear(); }, [&](Node&& n) { nodes.push_back(std::move(n)); }) && l.data) {
    l.data = std::move(nodes);
  }
  return l;
}

WaveList DecodeWaveList(std::string_view body) {
  WaveList l;
  std::vector<WaveSummary> waves;
  bool list = false;
  core::JsonReader r(body);
  core::RecordReader in(r);
  in.ForMembers([&](std::string_view key) {
    if (key == "data") {
      waves.clear();
      list = in.ForRecords<WaveSummary>([&](WaveSummary&& w) { waves.push_back(std::move(w)); });
    } else if (!in.Member(key, l)) {
      r.Skip();
    }
  });
  if (!r.Finish()) return {};
  if (list) l.data = std::move(waves);
  return l;
}

ProcessList DecodeProcessList(std::string_view body) { return core::DecodeRecord<ProcessList>(body); }

StatusResponse DecodeStatusResponse(const std::string& body) {
  return core::DecodeRecord<StatusResponse>(core::ParseJson(body));
}

ordered_json EncodeNode(const Node& n) { return core::EncodeRecord(n); }

void WriteNode(core::PrettyWriter& w, const Node& n) { core::WriteRecord(w, n); }

ordered_json EncodeWave(const WaveSummary& w) { return core::EncodeRecord(w); }

}  // namespace discover
