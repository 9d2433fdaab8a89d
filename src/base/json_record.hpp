#pragma once
// How every command family reads the appliance's records.
//
// Members: one that is absent or null leaves its target as it was, and so
// does a number beyond double range (1e400), which reads as null: the one
// member is lost, never the whole answer. One of another JSON type, a number
// no int64 holds (2^63, 1.5) or, for the pull reader, a string with a lone
// surrogate escape (a document refuses the whole text for it) leaves it as
// it was too and counts as a mismatch.
// The lenient decoders ignore mismatches; the strict ones (vaults, smoke
// test) call such an answer malformed.
// Lists of records: items that are not records are skipped (a mismatch
// unless null), so a list of nothing but non-records decodes as empty.
//
// Records start at their zero values (empty text, 0, false, the zero time,
// empty lists): a member read again later, as a repeated one is, starts
// from that value, and the last of a repeated member decides.
//
// A record type lists its members once, in a `Fields(v, record)` function
// found by argument lookup:
//   template <class V> void Fields(V& v, Process& p) { v("name", p.name); v("pid", p.pid); }
// The same list serves a document (base::Record), the pull reader
// (base::RecordReader), where a long listing decodes as it is read,
// and the way back (base::EncodeRecord, base::WriteRecord): every member in
// the list's order, times in RFC 3339 (the zero time too), a missing
// optional as null.
// Member types: std::string, bool, int64_t, base::Timestamp (RFC 3339 text;
// other text leaves it), std::vector<std::string> (items of another type read
// as ""), std::vector<int64_t> (items of another type skipped), base::KeptList
// (a list kept whole, in member order), a record type with Fields, std::vector
// of one, and std::optional of any of these (set only when present and of
// its type).
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/json_pretty.hpp"
#include "base/json_reader.hpp"
#include "base/json_util.hpp"
#include "base/time_format.hpp"

namespace base {

// A list member the program passes on without looking into it.
using KeptList = ordered_json;

// A lone value read as a list kept whole: arrays only (anything else leaves
// `out`). Numbers beyond double range inside become null.
bool ParseKeptList(std::string_view text, KeptList& out);

namespace record_detail {
struct AnyVisitor {
  template <class T>
  void operator()(const char*, T&);
};
template <class T, class = void>
struct HasFields : std::false_type {};
template <class T>
struct HasFields<T, std::void_t<decltype(Fields(std::declval<AnyVisitor&>(), std::declval<T&>()))>> : std::true_type {};
template <class T>
struct RecordList : std::false_type {};
template <class T>
struct RecordList<std::vector<T>> : HasFields<T> {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Fields lists members for reading; writing only reads them.
template <class V, class T>
void listFields(V& v, const T& record) {
  Fields(v, const_cast<T&>(record));
}
}  // namespace record_detail

// A view of a document's record; it must not outlive the document.
template <class J>
class BasicRecord {
 public:
  // A view of `value`; when it is not a record every member is absent.
  explicit BasicRecord(const J& value) : BasicRecord(&value, std::make_shared<bool>(false)) {}

  bool IsRecord() const { return obj_ != nullptr; }
  // Whether any member read so far (here or in a nested view) was of another type.
  bool Mismatched() const { return *mismatch_; }
  void MarkMismatch() const { *mismatch_ = true; }

  void Read(const char* key, std::string& out) const {
    if (const J* m = member(key)) m->is_string() ? void(out = m->template get<std::string>()) : MarkMismatch();
  }
  void Read(const char* key, bool& out) const {
    if (const J* m = member(key)) m->is_boolean() ? void(out = m->template get<bool>()) : MarkMismatch();
  }
  void Read(const char* key, int64_t& out) const {
    const J* m = member(key);
    if (m == nullptr) return;
    bool fits = m->is_number_integer() &&
                !(m->is_number_unsigned() && m->template get<uint64_t>() > uint64_t(INT64_MAX));
    fits ? void(out = m->template get<int64_t>()) : MarkMismatch();
  }
  void Read(const char* key, Timestamp& out) const {
    std::string text;
    Read(key, text);
    if (auto t = ParseRFC3339(text)) out = *t;
  }
  void Read(const char* key, std::vector<std::string>& out) const {
    const J* m = list(key);
    if (m == nullptr) return;
    out.clear();
    for (const auto& item : *m) out.push_back(item.is_string() ? item.template get<std::string>() : "");
  }
  void Read(const char* key, J& out) const {
    if (const J* m = list(key)) out = *m;
  }
  // A list kept whole from a sorted document (its members' order is gone already).
  void Read(const char* key, KeptList& out) const
    requires(!std::is_same_v<J, KeptList>)
  {
    if (const J* m = list(key)) out = KeptList::parse(m->dump());
  }

  // Lists of integers: items of another type are skipped.
  void Read(const char* key, std::vector<int64_t>& out) const {
    const J* m = list(key);
    if (m == nullptr) return;
    out.clear();
    for (const auto& item : *m) {
      if (item.is_number_integer() && !(item.is_number_unsigned() && item.template get<uint64_t>() > uint64_t(INT64_MAX))) {
        out.push_back(item.template get<int64_t>());
      }
    }
  }
  // A member that may be missing: set only when present and of its type.
  template <class T>
  void Read(const char* key, std::optional<T>& out) const {
    if (member(key) == nullptr) return;
    bool before = Mismatched();
    *mismatch_ = false;
    T v{};
    (*this)(key, v);
    if (!Mismatched()) out = std::move(v);
    *mismatch_ = *mismatch_ || before;
  }

  // The member's value, or the zero value when absent or of another type.
  std::string Text(const char* key) const { return value<std::string>(key); }
  bool Bool(const char* key) const { return value<bool>(key); }
  int64_t Int(const char* key) const { return value<int64_t>(key); }

  // A nested record (an empty view when absent or of another type).
  BasicRecord Record(const char* key) const {
    const J* m = member(key);
    if (m != nullptr && !m->is_object()) MarkMismatch();
    return BasicRecord(m, mismatch_);
  }
  // The records of a list member, other items skipped.
  std::vector<BasicRecord> Records(const char* key) const { return Items(list(key)); }
  // The records of a list value, other items skipped.
  std::vector<BasicRecord> Items(const J* list) const {
    std::vector<BasicRecord> out;
    if (list == nullptr || !list->is_array()) return out;
    for (const auto& item : *list) {
      if (item.is_object()) {
        out.push_back(BasicRecord(&item, mismatch_));
      } else if (!item.is_null()) {
        MarkMismatch();
      }
    }
    return out;
  }

  // Fields(v, record) calls these.
  template <class T>
  void operator()(const char* key, T& out) const {
    if constexpr (kIsRecordList<T>) {
      const J* m = list(key);
      if (m == nullptr) return;
      out.clear();
      for (const auto& item : Items(m)) out.push_back(item.template As<typename T::value_type>());
    } else if constexpr (kHasFields<T>) {
      Record(key).Into(out);
    } else {
      Read(key, out);
    }
  }

  template <class T>
  void Into(T& out) const {
    if (obj_ != nullptr) Fields(*this, out);
  }
  template <class T>
  T As() const {
    T out{};
    Into(out);
    return out;
  }

 private:
  template <class T>
  static constexpr bool kHasFields = record_detail::HasFields<T>::value;
  template <class T>
  static constexpr bool kIsRecordList = record_detail::RecordList<T>::value;

  template <class T>
  T value(const char* key) const {
    T v{};
    Read(key, v);
    return v;
  }

  BasicRecord(const J* value, std::shared_ptr<bool> mismatch)
      : obj_(value != nullptr && value->is_object() ? value : nullptr), mismatch_(std::move(mismatch)) {}

  const J* member(const char* key) const {
    if (obj_ == nullptr) return nullptr;
    auto it = obj_->find(key);
    return it == obj_->end() || it->is_null() ? nullptr : &*it;
  }
  const J* list(const char* key) const {
    const J* m = member(key);
    if (m != nullptr && !m->is_array()) {
      MarkMismatch();
      return nullptr;
    }
    return m;
  }

  const J* obj_;
  std::shared_ptr<bool> mismatch_;
};

using Record = BasicRecord<json>;
using OrderedRecord = BasicRecord<ordered_json>;

// The pull reader's side: the members of the next value read into records
// as they come; the last of a repeated member decides, as in a document.
class RecordReader {
 public:
  explicit RecordReader(JsonReader& r) : r_(r) {}
  JsonReader& reader() { return r_; }
  bool Mismatched() const { return mismatch_; }
  void MarkMismatch() { mismatch_ = true; }

  // Calls onMember(key) for each member when the next value is a record
  // (onMember consumes the value); skips any other value, a mismatch unless
  // it is null. False when it was no record.
  template <class F>
  bool ForMembers(F onMember) {
    if (!r_.BeginObject()) {
      skipOther();
      return false;
    }
    std::string_view key;
    while (r_.Member(key)) onMember(key);
    return true;
  }
  // Calls onElement() for each element when the next value is a list;
  // skips any other value as ForMembers does. False when it was no list.
  template <class F>
  bool ForElements(F onElement) {
    if (!r_.BeginArray()) {
      skipOther();
      return false;
    }
    while (r_.Element()) onElement();
    return true;
  }
  // The records of the next value when it is a list, other items skipped
  // (counted in `skipped`).
  template <class T, class F>
  bool ForRecords(F onRecord, size_t* skipped = nullptr) {
    return ForElements([&] {
      if (r_.Peek() != JsonReader::Kind::Object) {
        skipOther();
        if (skipped) ++*skipped;
        return;
      }
      T item{};
      Into(item);
      onRecord(std::move(item));
    });
  }
  // The members of the next value that `out`'s Fields list (or `list(v,
  // out)`, a narrower list), the others skipped.
  template <class T>
  void Into(T& out) {
    Into(out, [](Match& m, T& o) { Fields(m, o); });
  }
  template <class T, class L>
  void Into(T& out, L list) {
    ForMembers([&](std::string_view key) {
      if (!Member(key, out, list)) r_.Skip();
    });
  }
  // Reads the member `key`'s value into `out` when its Fields list it; false
  // (nothing consumed) otherwise. For records with members of their own kind.
  template <class T>
  bool Member(std::string_view key, T& out) {
    return Member(key, out, [](Match& m, T& o) { Fields(m, o); });
  }

  void Value(std::string& out);
  void Value(bool& out);
  void Value(int64_t& out);
  void Value(Timestamp& out);
  void Value(std::vector<std::string>& out);
  void Value(KeptList& out);
  void Value(std::vector<int64_t>& out);
  template <class T>
  void Value(std::optional<T>& out) {
    if (absent()) return;
    bool before = mismatch_;
    mismatch_ = false;
    T v{};
    Value(v);
    if (!mismatch_) out = std::move(v);
    mismatch_ = mismatch_ || before;
  }
  template <class T>
  void Value(T& out) {
    if constexpr (record_detail::RecordList<T>::value) {
      out.clear();
      ForRecords<typename T::value_type>([&](typename T::value_type&& v) { out.push_back(std::move(v)); });
    } else {
      Into(out);
    }
  }

 private:
  template <class T, class L>
  bool Member(std::string_view key, T& out, L list) {
    Match m{*this, key};
    list(m, out);
    return m.done;
  }

  // Reads the member whose name is `key`, once.
  struct Match {
    RecordReader& in;
    std::string_view key;
    bool done = false;
    template <size_t N, class T>
    void operator()(const char (&name)[N], T& out) {
      if (done || key.size() != N - 1 || std::memcmp(key.data(), name, N - 1) != 0) return;
      done = true;
      if constexpr (std::is_same_v<T, KeptList>) {
        out = KeptList::array();
      } else {
        out = T{};
      }
      in.Value(out);
    }
  };

  void skipOther();
  // Skips the next value when it reads as absent (null, or a number beyond
  // double range).
  bool absent();

  JsonReader& r_;
  bool mismatch_ = false;
};

// The three ways in. Each reads the answer's text with the pull reader, or a
// document already parsed (the document refuses the whole text for a lone
// surrogate escape; the pull reader only the member holding it).
template <class J>
concept JsonDocument = std::is_same_v<J, json> || std::is_same_v<J, ordered_json>;

// One record, strictly: `out` gets what decoded, from zero values for the
// pull reader, over what it held for a document (all of it stays when the
// input is not one JSON value). True when the input is one JSON value, a
// record or null, and no member mismatched: the test of an answer's shape.
template <class T>
bool DecodeStrictRecord(std::string_view body, T& out) {
  JsonReader r(body);
  RecordReader in(r);
  T v{};
  in.Into(v);
  if (!r.Finish()) return false;
  out = std::move(v);
  return !in.Mismatched();
}
template <class T, JsonDocument J>
bool DecodeStrictRecord(const J& value, T& out) {
  BasicRecord<J> rec(value);
  rec.Into(out);
  return !value.is_discarded() && (value.is_object() || value.is_null()) && !rec.Mismatched();
}

// One record, leniently: what decoded, from zero values; mismatches ignored.
template <class T>
T DecodeRecord(std::string_view body) {
  T out{};
  DecodeStrictRecord(body, out);
  return out;
}
template <class T, JsonDocument J>
T DecodeRecord(const J& value) {
  return BasicRecord<J>(value).template As<T>();
}

// What a list of records does with its items that are not records (null
// included): skip them, or refuse the whole list (it decodes as empty).
enum class NonRecords { Skip, Refuse };

// The records of the list in `body`; empty when the body is no list or not
// one JSON value.
template <class T>
std::vector<T> DecodeRecordList(std::string_view body, NonRecords others = NonRecords::Skip) {
  JsonReader r(body);
  RecordReader in(r);
  std::vector<T> out;
  size_t skipped = 0;
  in.ForRecords<T>([&](T&& v) { out.push_back(std::move(v)); }, &skipped);
  if (!r.Finish() || (others == NonRecords::Refuse && skipped != 0)) out.clear();
  return out;
}

template <class T>
ordered_json EncodeRecord(const T& record);

// One member's value as a document holds it.
template <class F>
ordered_json EncodeMember(const F& value) {
  if constexpr (std::is_same_v<F, Timestamp>) {
    return FormatRFC3339(value);
  } else if constexpr (record_detail::HasFields<F>::value) {
    return EncodeRecord(value);
  } else if constexpr (record_detail::RecordList<F>::value) {
    ordered_json out = ordered_json::array();
    for (const auto& item : value) out.push_back(EncodeRecord(item));
    return out;
  } else if constexpr (record_detail::IsOptional<F>::value) {
    return value ? EncodeMember(*value) : ordered_json(nullptr);
  } else {
    return ordered_json(value);
  }
}

template <class T>
ordered_json EncodeRecord(const T& record) {
  ordered_json out = ordered_json::object();
  auto member = [&](const char* key, const auto& value) { out[key] = EncodeMember(value); };
  record_detail::listFields(member, record);
  return out;
}

// The record written in the re-indenter's layout, as EncodeRecord has it.
template <class T>
void WriteRecord(PrettyWriter& w, const T& record) {
  w.BeginObject();
  auto member = [&](const char* key, const auto& value) {
    using F = std::decay_t<decltype(value)>;
    if constexpr (std::is_same_v<F, std::string>) {
      w.StringMember(key, value);
    } else if constexpr (std::is_same_v<F, Timestamp>) {
      w.StringMember(key, RFC3339Text(value).view());
    } else if constexpr (std::is_same_v<F, bool>) {
      w.Key(key);
      w.Bool(value);
    } else if constexpr (std::is_same_v<F, int64_t>) {
      w.Key(key);
      w.Int(value);
    } else {
      static_assert(record_detail::HasFields<F>::value, "WriteRecord writes texts, times, flags, integers, records");
      w.Key(key);
      WriteRecord(w, value);
    }
  };
  record_detail::listFields(member, record);
  w.EndObject();
}

}  // namespace base
