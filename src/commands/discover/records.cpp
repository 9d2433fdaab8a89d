#include "commands/discover/records.hpp"

#include "base/json_pretty.hpp"
#include "base/json_record.hpp"

namespace discover {

using base::json;
using base::ordered_json;

const std::vector<Node>& NodeList::nodes() const {
  static const std::vector<Node> none;
  return data ? *data : none;
}

namespace {

// One node serves a whole list: before each item the members `list` names
// go back to their zero values (texts keep their room, so a long list
// hardly allocates) and are read again; `onNode` sees only those members.
template <class L>
void forEachNode(base::RecordReader& in, const std::function<void(Node&&)>& onNode, L list) {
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
  base::JsonReader r(body);
  base::RecordReader in(r);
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
  return readNodeListMembers(body, head, [&](base::RecordReader& in) {
    base::JsonReader& r = in.reader();
    if (r.Peek() != base::JsonReader::Kind::Array) {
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
  bool ok = readNodeListMembers(body, head, [&](base::RecordReader& in) {
    base::JsonReader& r = in.reader();
    bool list = r.Peek() == base::JsonReader::Kind::Array;
    dataAt = r.Offset();
    r.Skip();
    return list;
  });
  if (!ok || !head.data) return ok;
  base::JsonReader items(body.substr(dataAt));
  base::RecordReader in(items);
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
  base::JsonReader r(body);
  base::RecordReader in(r);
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

ProcessList DecodeProcessList(std::string_view body) { return base::DecodeRecord<ProcessList>(body); }

StatusResponse DecodeStatusResponse(const std::string& body) {
  return base::DecodeRecord<StatusResponse>(base::ParseJson(body));
}

ordered_json EncodeNode(const Node& n) { return base::EncodeRecord(n); }

void WriteNode(base::PrettyWriter& w, const Node& n) { base::WriteRecord(w, n); }

ordered_json EncodeWave(const WaveSummary& w) { return base::EncodeRecord(w); }

}  // namespace discover
