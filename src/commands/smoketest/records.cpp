#include "commands/smoketest/records.hpp"

#include "core/json_record.hpp"

namespace smoketest {

namespace {
template <class T>
std::optional<T> strict(const std::string& body) {
  T out{};
  if (!core::DecodeStrictRecord(body, out)) return std::nullopt;
  return out;
}
}  // namespace

std::optional<vaultListResp> decodeVaultList(const std::string& body) { return strict<vaultListResp>(body); }
std::optional<wavesResp> decodeWaves(const std::string& body) { return strict<wavesResp>(body); }
std::optional<hostsResp> decodeHosts(const std::string& body) { return strict<hostsResp>(body); }

std::string encodeVaultCreate(const std::string& name, const std::string& username,
                              const std::string& password) {
  core::ordered_json creds = {{"username", username}, {"password", password}};
  core::ordered_json payload = {{"name", name}, {"type", "password"}, {"vaultPayload", creds}};
  return core::EncodeJson(payload);
}

}  // namespace smoketest
