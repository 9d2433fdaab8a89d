#include "commands/vaults/lookups.hpp"

#include <cstdint>

#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/session.hpp"

namespace vaults {
namespace {

// Whatever decoded: an answer that is not JSON re-indents to "", an empty list.
template <class Page>
Page pageFrom(const std::string& answer) {
  return core::DecodeRecord<Page>(core::ParseJson(answer));
}

template <class Page>
Page fetchPage(const core::Path& pathAndQuery) {
  core::Headers s = core::RequireSession();
  return pageFrom<Page>(core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(s).Get(pathAndQuery))));
}

VaultId idOrError(const std::optional<std::string>& id, const char* kind, const std::string& name) {
  if (id) return {*id, ""};
  return {"", std::string(kind) + " vault - " + name + " not found"};
}

}  // namespace

GetGenericVaults getGenericVaults() {
  return fetchPage<GetGenericVaults>(core::api::kVaultGet);
}

GetGenericVaults AllVaultsFrom(const std::string& answer) { return pageFrom<GetGenericVaults>(answer); }

SSHVaults GetSSHVaults() {
  return fetchPage<SSHVaults>(core::api::kVault + core::api::kSshVaultsQuery);
}

PasswordVaults GetPasswordVaults() {
  return fetchPage<PasswordVaults>(core::api::kVault + core::api::kPasswordVaultsQuery);
}

VaultId GetSSHVaultId(const std::string& name) {
  return idOrError(FirstIdNamed(GetSSHVaults(), name), "SSH", name);
}

VaultId GetAWSVaultId(const std::string& name) {
  auto page = fetchPage<AWSVaults>(core::api::kVault + core::api::kAwsVaultsQuery);
  return idOrError(FirstIdNamed(page, name), "AWS", name);
}

std::optional<std::string> ResolveIdByNameOrId(const SSHVaults& page, const std::string& nameOrId) {
  for (const auto& v : page.vaults) {
    if (v.name == nameOrId || v._id == nameOrId) return v._id;
  }
  return std::nullopt;
}

std::string resolveSSHVaultID(const std::string& nameOrId) {
  if (auto id = ResolveIdByNameOrId(GetSSHVaults(), nameOrId)) return *id;
  core::Out("✗ SSH vault '" + nameOrId + "' not found.\n");
  return "";
}

std::string GetKerberosVaultByID(const std::string& id, KerberosVaultDetail& out) {
  core::ConfigRead cfg = core::ReadConfigJSON();
  if (!cfg.error.empty()) return cfg.error;
  core::Headers s = core::DecodeHeaders(cfg.content);
  return DecodeKerberosVault(core::PrettyOrEmpty(core::BodyOrAbort(
                                 core::ApplianceClient(s).Get(core::api::kVault + core::EscapePathSegment(id)))),
                             out);
}

std::string DecodeKerberosVault(const std::string& answer, KerberosVaultDetail& out) {
  KerberosVaultDetail v;
  core::json j = core::ParseJson(answer);
  bool shaped = core::DecodeStrictRecord(j, v);
  out = v;
  if (j.is_discarded()) return "decode Kerberos vault: the answer is not JSON";
  if (!shaped) return "decode Kerberos vault: the answer does not have the expected shape";
  return "";
}

}  // namespace vaults
