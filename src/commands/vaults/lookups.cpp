#include "commands/vaults/lookups.hpp"

#include <cstdint>

#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/path_segment.hpp"
#include "appliance_api/session.hpp"

namespace vaults {
namespace {

// Whatever decoded: an answer that is not JSON re-indents to "", an empty list.
template <class Page>
Page pageFrom(const std::string& answer) {
  return base::DecodeRecord<Page>(base::ParseJson(answer));
}

template <class Page>
Page fetchPage(const appliance_api::Path& pathAndQuery) {
  appliance_api::Headers s = appliance_api::RequireSession();
  return pageFrom<Page>(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(s).Get(pathAndQuery))));
}

// A missing SSH vault "prod" gives the error "SSH vault - prod not found". VaultId::ok() goes by
// that text alone, not by whether the id is empty.
VaultId idOrError(const std::optional<std::string>& id, const char* kind, const std::string& name) {
  if (id) return {*id, ""};
  return {"", std::string(kind) + " vault - " + name + " not found"};
}

}  // namespace

GetGenericVaults getGenericVaults() {
  return fetchPage<GetGenericVaults>(appliance_api::kVaultGet);
}

GetGenericVaults AllVaultsFrom(const std::string& answer) { return pageFrom<GetGenericVaults>(answer); }

SSHVaults GetSSHVaults() {
  return fetchPage<SSHVaults>(appliance_api::kVault + appliance_api::kSshVaultsQuery);
}

PasswordVaults GetPasswordVaults() {
  return fetchPage<PasswordVaults>(appliance_api::kVault + appliance_api::kPasswordVaultsQuery);
}

VaultId GetSSHVaultId(const std::string& name) {
  return idOrError(FirstIdNamed(GetSSHVaults(), name), "SSH", name);
}

VaultId GetAWSVaultId(const std::string& name) {
  auto page = fetchPage<AWSVaults>(appliance_api::kVault + appliance_api::kAwsVaultsQuery);
  return idOrError(FirstIdNamed(page, name), "AWS", name);
}

std::optional<std::string> ResolveIdByNameOrId(const SSHVaults& page, const std::string& nameOrId) {
  for (const auto& v : page.vaults) {
    // Both tests run on one item before the next, so list order wins over name: for "b7", an
    // earlier item with id "b7" is taken before a later one named "b7".
    if (v.name == nameOrId || v._id == nameOrId) return v._id;
  }
  return std::nullopt;
}

std::string resolveSSHVaultID(const std::string& nameOrId) {
  if (auto id = ResolveIdByNameOrId(GetSSHVaults(), nameOrId)) return *id;
  base::Out("✗ SSH vault '" + nameOrId + "' not found.\n");
  return "";
}

std::string GetKerberosVaultByID(const std::string& id, KerberosVaultDetail& out) {
  appliance_api::ConfigRead cfg = appliance_api::ReadConfigJSON();
  if (!cfg.error.empty()) return cfg.error;
  appliance_api::Headers s = appliance_api::DecodeHeaders(cfg.content);
  return DecodeKerberosVault(base::PrettyOrEmpty(appliance_api::BodyOrAbort(
                                 appliance_api::ApplianceClient(s).Get(appliance_api::kVault + base::EscapePathSegment(id)))),
                             out);
}

std::string DecodeKerberosVault(const std::string& answer, KerberosVaultDetail& out) {
  KerberosVaultDetail v;
  base::json j = base::ParseJson(answer);
  bool shaped = base::DecodeStrictRecord(j, v);
  out = v;
  if (j.is_discarded()) return "decode Kerberos vault: the answer is not JSON";
  if (!shaped) return "decode Kerberos vault: the answer does not have the expected shape";
  return "";
}

}  // namespace vaults
