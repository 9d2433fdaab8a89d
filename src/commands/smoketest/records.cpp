#include "commands/smoketest/records.hpp"


#include "core/json_util.hpp"

namespace smoketest {
namespace {

using core::json;

// A text member that is absent or null decodes to empty; any other type fails.
bool text(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool flag(const json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

// The object itself (null counts as an empty record) and its list member.
bool listOf(const json& doc, const char* key, const json** items) {
  static const json none = json::array();
  *items = &none;
  if (doc.is_null()) return true;
  if (!doc.is_object()) return false;
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_array()) return false;
  for (const auto& item : *it) {
    if (!item.is_object() && !item.is_null()) return false;
  }
  *items = &*it;
  return true;
}

const json& orEmpty(const json& item) {
  static const json empty = json::object();
  return item.is_null() ? empty : item;
}

}  // namespace

std::optional<vaultListResp> decodeVaultList(const std::string& body) {
  json doc = core::ParseJson(body);
  const json* items = nullptr;
  if (doc.is_discarded() || !listOf(doc, "vaults", &items)) return std::nullopt;
  vaultListResp r;
  for (const auto& raw : *items) {
    const json& item = orEmpty(raw);
    vaultEntry v;
    if (!text(item, "_id", v.id) || !text(item, "name", v.name)) return std::nullopt;
    r.vaults.push_back(std::move(v));
  }
  return r;
}

std::optional<wavesResp> decodeWaves(const std::string& body) {
  json doc = core::ParseJson(body);
  const json* items = nullptr;
  if (doc.is_discarded() || !listOf(doc, "data", &items)) return std::nullopt;
  wavesResp r;
  if (doc.is_object() && !flag(doc, "status", r.status)) return std::nullopt;
  for (const auto& raw : *items) {
    waveEntry w;
    if (!text(orEmpty(raw), "name", w.name)) return std::nullopt;
    r.data.push_back(std::move(w));
  }
  return r;
}

std::optional<hostsResp> decodeHosts(const std::string& body) {
  json doc = core::ParseJson(body);
  const json* items = nullptr;
  if (doc.is_discarded() || !listOf(doc, "data", &items)) return std::nullopt;
  hostsResp r;
  if (doc.is_object() && !flag(doc, "status", r.status)) return std::nullopt;
  for (const auto& raw : *items) {
    const json& item = orEmpty(raw);
    hostEntry h;
    if (!text(item, "_id", h.id) || !text(item, "alias", h.alias) || !text(item, "host", h.host)) {
      return std::nullopt;
    }
    r.data.push_back(std::move(h));
  }
  return r;
}

std::string encodeVaultCreate(const std::string& name, const std::string& username,
                              const std::string& password) {
  core::ordered_json creds = {{"username", username}, {"password", password}};
  core::ordered_json payload = {{"name", name}, {"type", "password"}, {"vaultPayload", creds}};
  return core::EncodeJson(payload);
}


}  // namespace smoketest
