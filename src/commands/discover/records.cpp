#include "commands/discover/records.hpp"

#include "base/json_pretty.hpp"
#include "base/json_record.hpp"

#include <algorithm>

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

NodeListReader::NodeListReader(std::function<void()> onList, std::function<void(Node&&)> onNode, bool tableOnly)
    : onList_(std::move(onList)), onNode_(std::move(onNode)), tableOnly_(tableOnly) {}

void NodeListReader::Begin() {
  state_ = State::Start;
  window_.clear();
  want_ = 0;
  r_ = base::JsonReader(std::string_view());
  head_ = NodeList{};
  list_ = false;
}

void NodeListReader::Take(std::string_view piece) {
  if (state_ == State::Other || state_ == State::Broken) return;
  // What was read goes; the step that ran out stays, finished with the
  // start of the new piece. The rest of the piece is read where it lies,
  // and only what is left unread at its end is copied.
  const size_t done = r_.Position();
  window_.erase(0, done);
  const size_t held = window_.size();
  size_t lent = 0;  // bytes of the piece copied after the held ones
  if (held != 0) {
    constexpr size_t kFinishRoom = 4096;  // more than a node takes
    lent = std::min(piece.size(), std::max(want_, kFinishRoom));
    window_.append(piece.substr(0, lent));
    r_.Resume(window_, done);
    if (window_.size() - r_.Position() >= want_) {
      want_ = 0;
      run(false);
    }
    if (r_.Position() < held && lent < piece.size()) {
      // The held step needs more than that: the whole piece joins it.
      window_.append(piece.substr(lent));
      lent = piece.size();
      r_.Resume(window_, 0);
      if (window_.size() - r_.Position() >= want_) {
        want_ = 0;
        run(false);
      }
    }
    if (r_.Position() < held || lent == piece.size() || state_ == State::Other || state_ == State::Broken) return;
    r_.Resume(piece, held);
  } else {
    r_.Resume(piece, done);
  }
  if (piece.size() - r_.Position() >= want_) {
    want_ = 0;
    run(false);
  }
  const size_t unread = r_.Position();
  window_.assign(piece.substr(std::min(unread, piece.size())));
  r_.Resume(window_, unread);
}

bool NodeListReader::End(NodeList& head) {
  if (state_ != State::Other && state_ != State::Broken) run(true);
  std::string().swap(window_);
  if (state_ != State::Closed) {
    head = NodeList{};
    return false;
  }
  head = std::move(head_);
  if (list_) head.data.emplace();
  return true;
}

void NodeListReader::run(bool last) {
  while (step(last)) {
  }
}

// Whether the step just made stands: it read well and ended before the text
// did (a number at the end may go on in the next piece). Otherwise the step
// is taken back to wait for more text, or, when no more comes or none could
// help, the answer is broken.
bool NodeListReader::settled(bool last) {
  const size_t end = r_.Text().size();  // the window, or a piece read in place
  if (r_.ok() && (last || r_.Position() < end)) return true;
  if (!r_.ok() && (last || r_.FailedForGood())) {
    state_ = State::Broken;
    return false;
  }
  r_.Rewind();
  want_ = 2 * (end - r_.Position());
  return false;
}

// One member of the answer, or one node of its list; false when it needs
// more text or the answer is decided.
bool NodeListReader::step(bool last) {
  using Kind = base::JsonReader::Kind;
  switch (state_) {
    case State::Start: {
      r_.Mark();
      Kind k = r_.Peek();
      if (k == Kind::Bad && r_.Position() >= r_.Text().size() && !last) return false;
      // Anything but an object gives an empty head, as ReadNodeList has it.
      if (k != Kind::Object) {
        state_ = State::Other;
        return false;
      }
      r_.BeginObject();
      if (!settled(last)) return false;
      state_ = State::Members;
      return true;
    }
    case State::Members: {
      r_.Mark();
      std::string_view key;
      if (!r_.Member(key)) {
        if (!settled(last)) return false;
        state_ = State::Closed;
        return true;
      }
      if (key == "data") {
        if (r_.Peek() == Kind::Array) {
          r_.BeginArray();
          if (!settled(last)) return false;
          onList_();
          list_ = true;
          state_ = State::Nodes;
          return true;
        }
        r_.Skip();
        if (!settled(last)) return false;
        list_ = false;
        return true;
      }
      if (!in_.Member(key, head_)) r_.Skip();
      return settled(last);
    }
    case State::Nodes: {
      r_.Mark();
      if (!r_.Element()) {
        if (!settled(last)) return false;
        state_ = State::Members;
        return true;
      }
      auto zero = [](const char*, auto& member) { member = std::decay_t<decltype(member)>{}; };
      if (tableOnly_) {
        auto list = [](auto& v, Node& node) { TableFields(v, node); };
        list(zero, node_);
        in_.Into(node_, list);
      } else {
        auto list = [](auto& v, Node& node) { Fields(v, node); };
        list(zero, node_);
        in_.Into(node_, list);
      }
      if (!settled(last)) return false;
      onNode_(std::move(node_));
      return true;
    }
    case State::Closed:
      if (!r_.Finish()) state_ = State::Broken;
      return false;
    case State::Other:
    case State::Broken:
      return false;
  }
  return false;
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
