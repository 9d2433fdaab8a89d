#include "base/json_record.hpp"

namespace base {

bool ParseKeptList(std::string_view text, KeptList& out) {
  KeptList j = ParseOrderedJson(text);
  if (!j.is_array()) return false;
  out = std::move(j);
  return true;
}

namespace {

// Reads the next value with `read`; a value it cannot take is a mismatch
// unless it is null or a number beyond double range (read as null, as a
// document reads it).
template <class F>
void readOrAbsent(JsonReader& r, bool& mismatch, F read) {
  JsonReader::Kind kind = r.Peek();
  if (kind == JsonReader::Kind::Null) return r.Skip();
  size_t start = r.Offset();
  if (read()) return;
  if (kind != JsonReader::Kind::Number || !BeyondDoubleRange(r.Text().substr(start))) mismatch = true;
}

template <class T>
void recordScalar(JsonReader& r, T& out, bool& mismatch) {
  readOrAbsent(r, mismatch, [&] { return r.Read(out); });
}

}  // namespace

void RecordReader::skipOther() {
  if (absent()) return;
  mismatch_ = true;
  r_.Skip();
}

void RecordReader::Value(std::string& out) {
  if (!r_.ReadPlain(out)) recordScalar(r_, out, mismatch_);
}
void RecordReader::Value(bool& out) { recordScalar(r_, out, mismatch_); }
void RecordReader::Value(int64_t& out) { recordScalar(r_, out, mismatch_); }

void RecordReader::Value(Timestamp& out) {
  std::string text;
  Value(text);
  if (auto t = ParseRFC3339(text)) out = *t;
}

void RecordReader::Value(std::vector<std::string>& out) {
  ForElements([&] {
    std::string item;
    if (!r_.Read(item)) item.clear();
    out.push_back(std::move(item));
  });
}

void RecordReader::Value(std::vector<int64_t>& out) {
  ForElements([&] {
    int64_t n = 0;
    if (r_.Read(n)) out.push_back(n);
  });
}

bool RecordReader::absent() {
  JsonReader::Kind kind = r_.Peek();
  if (kind != JsonReader::Kind::Null &&
      !(kind == JsonReader::Kind::Number && BeyondDoubleRange(r_.Text().substr(r_.Offset())))) {
    return false;
  }
  r_.Skip();
  return true;
}

void RecordReader::Value(KeptList& out) {
  if (r_.Peek() != JsonReader::Kind::Array) return skipOther();
  if (!ParseKeptList(r_.SkipRaw(), out)) mismatch_ = true;
}

}  // namespace base
