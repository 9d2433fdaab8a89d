#pragma once
// Record decoding as the vault commands need it: members that match are
// filled, and any member of another JSON type marks the decode as failed
// (null counts as absent), so callers can both use what decoded and tell
// whether the answer had the shape they expected.
#include <cstdint>
#include <string>

#include "core/json_util.hpp"

namespace vaults {

class Decoder {
 public:
  // A text that was not one JSON value, or a value that is not an object
  // (null aside), is a failed decode.
  bool object(const core::json& j) {
    if (j.is_discarded() || !(j.is_object() || j.is_null())) ok = false;
    return j.is_object();
  }
  void text(const core::json& o, const char* key, std::string& out) {
    if (const auto* m = member(o, key)) m->is_string() ? void(out = m->get<std::string>()) : fail();
  }
  void boolean(const core::json& o, const char* key, bool& out) {
    if (const auto* m = member(o, key)) m->is_boolean() ? void(out = m->get<bool>()) : fail();
  }
  void integer(const core::json& o, const char* key, int64_t& out) {
    if (const auto* m = member(o, key)) {
      bool fits = m->is_number_integer() &&
                  !(m->is_number_unsigned() && m->get<uint64_t>() > uint64_t(INT64_MAX));
      fits ? void(out = m->get<int64_t>()) : fail();
    }
  }
  // The array member, or nullptr (a member of another type fails the decode).
  const core::json* array(const core::json& o, const char* key) {
    const auto* m = member(o, key);
    if (m != nullptr && !m->is_array()) {
      fail();
      return nullptr;
    }
    return m;
  }
  const core::json* child(const core::json& o, const char* key) {
    const auto* m = member(o, key);
    if (m != nullptr && !m->is_object()) {
      fail();
      return nullptr;
    }
    return m;
  }
  void fail() { ok = false; }

  bool ok = true;

 private:
  static const core::json* member(const core::json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
  }
};

}  // namespace vaults
