#include "commands/smoketest/records.hpp"

#include "base/json_record.hpp"

namespace smoketest {

namespace {
template <class T>
std::optional<T> strict(const std::string& body) {
  T out{};
  if (!base::DecodeStrictRecord(body, out)) return std::nullopt;
  return out;
}
}  // namespace

std::optional<vaultListResp> decodeVaultList(const std::string& body) { return strict<vaultListResp>(body); }
std::optional<wavesResp> decodeWaves(const std::string& body) { return strict<wavesResp>(body); }
std::optional<hostsResp> decodeHosts(const std::string& body) { return strict<hostsResp>(body); }

std::string encodeVaultCreate(const std::string& name, const std::string& username,
                              const std::string& password) {
  base::ordered_json creds = {{"username", username}, {"password", password}};
  base::ordered_json payload = {{"name", name}, {"type", "password"}, {"vaultPayload", creds}};
  return base::EncodeJson(payload);
}

}  // namespace smoketest
