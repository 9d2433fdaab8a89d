#include "core/json_record.hpp"

namespace core {

bool ParseKeptList(std::string_view text, KeptList& out) {
  KeptList j = ParseOrderedJson(text);
  if (!j.is_array()) return false;
  out = std::move(j);
  return true;
}

void RecordReader::skipOther() {
  if (r_.Peek() != JsonReader::Kind::Null) mismatch_ = true;
  r_.Skip();
}

namespace {

// A scalar member: null is absent; another type, or a value the member
// cannot hold, is a mismatch.
template <class T>
void recordScalar(JsonReader& r, T& out, bool& mismatch) {
  if (r.Peek() == JsonReader::Kind::Null) return r.Skip();
  if (!r.Read(out)) mismatch = true;
}

}  // namespace

void RecordReader::Value(std::string& out) { recordScalar(r_, out, mismatch_); }
void RecordReader::Value(bool& out) { recordScalar(r_, out, mismatch_); }
void RecordReader::Value(int64_t& out) { recordScalar(r_, out, mismatch_); }

void RecordReader::Value(Timestamp& out) {
  std::string text;
  Value(text);
  if (auto t = ParseRFC3339(text)) out = *t;
}

// Appends without clearing, so `out` must come in empty, as Match and the optional overload
// provide. An item of another type keeps its place as "" and is no mismatch.
void RecordReader::Value(std::vector<std::string>& out) {
  ForElements([&] {
    std::string item;
    if (!r_.Read(item)) item.clear();
    out.push_back(std::move(item));
  });
}

void RecordReader::Value(KeptList& out) {
  if (r_.Peek() != JsonReader::Kind::Array) return skipOther();
  if (!ParseKeptList(r_.SkipRaw(), out)) mismatch_ = true;
}

}  // namespace core
