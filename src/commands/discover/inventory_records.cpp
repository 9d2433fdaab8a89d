#include "commands/discover/inventory_records.hpp"

#include <cstring>

#include "core/json_reader.hpp"
#include "core/json_pretty.hpp"

namespace discover {

using core::json;
using core::ordered_json;

const std::vector<Node>& NodeList::nodes() const {
  static const std::vector<Node> none;
  return data ? *data : none;
}

core::Timestamp ReadTime(const json& obj, const char* key) {
  std::string text;
  core::Read(obj, key, text);
  auto t = core::ParseRFC3339(text);
  return t ? *t : core::Timestamp{};
}

namespace {

// Member names compared with a length known at compile time (inlined: a
// long listing compares a few million of them).
template <size_t N>
bool keyIs(std::string_view key, const char (&word)[N]) {
  return key.size() == N - 1 && std::memcmp(key.data(), word, N - 1) == 0;
}

// Members read as the last occurrence of a key decides, as in a document.
template <class T>
void readLast(core::JsonReader& r, T& out) {
  out = T{};
  r.Read(out);
}

void readLastTime(core::JsonReader& r, core::Timestamp& out) {
  std::string text;
  r.Read(text);
  auto t = core::ParseRFC3339(text);
  out = t ? *t : core::Timestamp{};
}

// Calls onMember(key) for each member of the next value when it is an
// object (onMember consumes the value); skips any other value.
template <class F>
void forMembers(core::JsonReader& r, F onMember) {
  if (!r.BeginObject()) return r.Skip();
  std::string_view key;
  while (r.Member(key)) onMember(key);
}

// Calls onElement() for each element of the next value when it is an array.
template <class F>
bool forElements(core::JsonReader& r, F onElement) {
  if (!r.BeginArray()) {
    r.Skip();
    return false;
  }
  while (r.Element()) onElement();
  return true;
}

// `tableOnly`: the members of the node table only; the others are skipped.
Node decodeNode(core::JsonReader& r, bool tableOnly) {
  Node n;
  forMembers(r, [&](std::string_view key) {
    if (keyIs(key, "classification")) {
      n.classification.value.clear();
      if (tableOnly) return r.Skip();
      forMembers(r, [&](std::string_view k) { keyIs(k, "value") ? readLast(r, n.classification.value) : r.Skip(); });
    } else if (keyIs(key, "port")) {
      tableOnly ? r.Skip() : readLast(r, n.port);
    } else if (keyIs(key, "osType")) {
      tableOnly ? r.Skip() : readLast(r, n.osType);
    } else if (keyIs(key, "connectionType")) {
      tableOnly ? r.Skip() : readLast(r, n.connectionType);
    } else if (keyIs(key, "status")) {
      readLast(r, n.status);
    } else if (keyIs(key, "winrmSchemeIsSecure")) {
      tableOnly ? r.Skip() : readLast(r, n.winrmSchemeIsSecure);
    } else if (keyIs(key, "connectionCheckStatus")) {
      readLast(r, n.connectionCheckStatus);
    } else if (keyIs(key, "prerequisitesCheckStatus")) {
      readLast(r, n.prerequisitesCheckStatus);
    } else if (keyIs(key, "_id")) {
      tableOnly ? r.Skip() : readLast(r, n.ID);
    } else if (keyIs(key, "alias")) {
      readLast(r, n.alias);
    } else if (keyIs(key, "host")) {
      readLast(r, n.host);
    } else if (keyIs(key, "username")) {
      tableOnly ? r.Skip() : readLast(r, n.username);
    } else if (keyIs(key, "vaultId")) {
      tableOnly ? r.Skip() : readLast(r, n.vaultId);
    } else if (keyIs(key, "createdBy")) {
      tableOnly ? r.Skip() : readLast(r, n.createdBy);
    } else if (keyIs(key, "actionId")) {
      tableOnly ? r.Skip() : readLast(r, n.actionId);
    } else if (keyIs(key, "connectionCheckTime")) {
      tableOnly ? r.Skip() : readLastTime(r, n.connectionCheckTime);
    } else if (keyIs(key, "prerequisitesCheckTime")) {
      tableOnly ? r.Skip() : readLastTime(r, n.prerequisitesCheckTime);
    } else if (keyIs(key, "discoveryStartTime")) {
      readLastTime(r, n.discoveryStartTime);
    } else if (keyIs(key, "id")) {
      tableOnly ? r.Skip() : readLast(r, n.ID0);
    } else {
      r.Skip();
    }
  });
  return n;
}

}  // namespace

namespace {

// The listing's members in one pass; `data` decides what a "data" member
// does with the reader (a later member replaces an earlier one, as in a
// document) and returns whether it was a list.
template <class F>
bool readNodeListMembers(std::string_view body, NodeList& head, F data) {
  NodeList l;
  bool list = false;
  core::JsonReader r(body);
  forMembers(r, [&](std::string_view key) {
    if (keyIs(key, "status")) {
      readLast(r, l.status);
    } else if (keyIs(key, "data")) {
      list = data(r);
    } else if (keyIs(key, "cumulativeCount")) {
      l.cumulativeCount.clear();
      forElements(r, [&] {
        CumulativeCount cc;
        forMembers(r, [&](std::string_view k) {
          if (keyIs(k, "label")) {
            readLast(r, cc.label);
          } else if (keyIs(k, "count")) {
            readLast(r, cc.count);
          } else {
            r.Skip();
          }
        });
        l.cumulativeCount.push_back(std::move(cc));
      });
    } else {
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
  return readNodeListMembers(body, head, [&](core::JsonReader& r) {
    if (r.Peek() != core::JsonReader::Kind::Array) {
      r.Skip();
      return false;
    }
    onList();
    forElements(r, [&] { onNode(decodeNode(r, tableOnly)); });
    return true;
  });
}

bool StreamNodeList(std::string_view body, NodeList& head, const std::function<void(Node&&)>& onNode) {
  // The whole answer is checked first and the last list found, so nothing
  // is handed on from an answer that turns out broken.
  size_t dataAt = 0;
  bool ok = readNodeListMembers(body, head, [&](core::JsonReader& r) {
    bool list = r.Peek() == core::JsonReader::Kind::Array;
    dataAt = r.Offset();
    r.Skip();
    return list;
  });
  if (!ok || !head.data) return ok;
  core::JsonReader items(body.substr(dataAt));
  forElements(items, [&] { onNode(decodeNode(items, false)); });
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
  forMembers(r, [&](std::string_view key) {
    if (keyIs(key, "status")) {
      readLast(r, l.status);
    } else if (keyIs(key, "data")) {
      waves.clear();
      list = forElements(r, [&] {
        WaveSummary w;
        forMembers(r, [&](std::string_view k) {
          if (keyIs(k, "name")) {
            readLast(r, w.name);
          } else if (keyIs(k, "nodeCount")) {
            readLast(r, w.nodeCount);
          } else if (keyIs(k, "hostCount")) {
            w.hostCount = {};
            forMembers(r, [&](std::string_view h) {
              if (keyIs(h, "linux")) {
                readLast(r, w.hostCount.linux);
              } else if (keyIs(h, "windows")) {
                readLast(r, w.hostCount.windows);
              } else {
                r.Skip();
              }
            });
          } else {
            r.Skip();
          }
        });
        waves.push_back(std::move(w));
      });
    } else {
      r.Skip();
    }
  });
  if (!r.Finish()) return {};
  if (list) l.data = std::move(waves);
  return l;
}

ProcessList DecodeProcessList(std::string_view body) {
  ProcessList l;
  core::JsonReader r(body);
  forMembers(r, [&](std::string_view key) {
    if (keyIs(key, "status")) {
      readLast(r, l.status);
    } else if (keyIs(key, "data")) {
      l.data.clear();
      forElements(r, [&] {
        Process p;
        forMembers(r, [&](std::string_view k) {
          if (keyIs(k, "nodeId")) {
            readLast(r, p.nodeId);
          } else if (keyIs(k, "name")) {
            readLast(r, p.name);
          } else if (keyIs(k, "pid")) {
            readLast(r, p.pid);
          } else if (keyIs(k, "oldPid")) {
            readLast(r, p.oldPid);
          } else if (keyIs(k, "id")) {
            readLast(r, p.id);
          } else {
            r.Skip();
          }
        });
        l.data.push_back(std::move(p));
      });
    } else {
      r.Skip();
    }
  });
  if (!r.Finish()) return {};
  return l;
}

StatusResponse DecodeStatusResponse(const std::string& body) {
  StatusResponse r;
  json j = core::ParseJson(body);
  core::Read(j, "status", r.status);
  core::Read(j, "message", r.message);
  return r;
}

ordered_json EncodeNode(const Node& n) {
  ordered_json j;
  j["classification"] = ordered_json{{"value", n.classification.value}};
  j["port"] = n.port;
  j["osType"] = n.osType;
  j["connectionType"] = n.connectionType;
  j["status"] = n.status;
  j["winrmSchemeIsSecure"] = n.winrmSchemeIsSecure;
  j["connectionCheckStatus"] = n.connectionCheckStatus;
  j["prerequisitesCheckStatus"] = n.prerequisitesCheckStatus;
  j["_id"] = n.ID;
  j["alias"] = n.alias;
  j["host"] = n.host;
  j["username"] = n.username;
  j["vaultId"] = n.vaultId;
  j["createdBy"] = n.createdBy;
  j["actionId"] = n.actionId;
  j["connectionCheckTime"] = core::FormatRFC3339(n.connectionCheckTime);
  j["prerequisitesCheckTime"] = core::FormatRFC3339(n.prerequisitesCheckTime);
  j["discoveryStartTime"] = core::FormatRFC3339(n.discoveryStartTime);
  j["id"] = n.ID0;
  return j;
}

void WriteNode(core::PrettyWriter& w, const Node& n) {
  w.BeginObject();
  w.Key("classification");
  w.BeginObject();
  w.StringMember("value", n.classification.value);
  w.EndObject();
  w.Key("port");
  w.Int(n.port);
  w.StringMember("osType", n.osType);
  w.StringMember("connectionType", n.connectionType);
  w.StringMember("status", n.status);
  w.Key("winrmSchemeIsSecure");
  w.Bool(n.winrmSchemeIsSecure);
  w.StringMember("connectionCheckStatus", n.connectionCheckStatus);
  w.StringMember("prerequisitesCheckStatus", n.prerequisitesCheckStatus);
  w.StringMember("_id", n.ID);
  w.StringMember("alias", n.alias);
  w.StringMember("host", n.host);
  w.StringMember("username", n.username);
  w.StringMember("vaultId", n.vaultId);
  w.StringMember("createdBy", n.createdBy);
  w.StringMember("actionId", n.actionId);
  w.StringMember("connectionCheckTime", core::FormatRFC3339(n.connectionCheckTime));
  w.StringMember("prerequisitesCheckTime", core::FormatRFC3339(n.prerequisitesCheckTime));
  w.StringMember("discoveryStartTime", core::FormatRFC3339(n.discoveryStartTime));
  w.StringMember("id", n.ID0);
  w.EndObject();
}

ordered_json EncodeWave(const WaveSummary& w) {
  ordered_json j;
  j["name"] = w.name;
  j["nodeCount"] = w.nodeCount;
  j["hostCount"] = ordered_json{{"linux", w.hostCount.linux}, {"windows", w.hostCount.windows}};
  return j;
}

}  // namespace discover
