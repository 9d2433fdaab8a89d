#include "core/json_util.hpp"

#include <limits>

namespace core {

json ParseJson(std::string_view text) {
  return json::parse(text.begin(), text.end(), nullptr, false);
}

namespace {
const json* member(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}
}  // namespace

void Read(const json& obj, const char* key, std::string& out) {
  if (auto m = member(obj, key); m && m->is_string()) out = m->get<std::string>();
}

void Read(const json& obj, const char* key, bool& out) {
  if (auto m = member(obj, key); m && m->is_boolean()) out = m->get<bool>();
}

void Read(const json& obj, const char* key, int64_t& out) {
  if (auto m = member(obj, key); m && m->is_number_integer()) {
    if (m->is_number_unsigned() &&
        m->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return;
    }
    out = m->get<int64_t>();
  }
}

void Read(const json& obj, const char* key, int& out) {
  int64_t v = out;
  Read(obj, key, v);
  if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
    out = static_cast<int>(v);
  }
}

std::string GetString(const json& obj, const char* key) {
  std::string s;
  Read(obj, key, s);
  return s;
}

bool GetBool(const json& obj, const char* key) {
  bool b = false;
  Read(obj, key, b);
  return b;
}

int64_t GetInt(const json& obj, const char* key) {
  int64_t v = 0;
  Read(obj, key, v);
  return v;
}

const json& GetArray(const json& obj, const char* key) {
  static const json empty = json::array();
  auto m = member(obj, key);
  return m && m->is_array() ? *m : empty;
}

std::string EncodeJson(const ordered_json& value, int indent) {
  return value.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace core
