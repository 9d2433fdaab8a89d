#pragma once
// Vault lookups shared by the command families: names given by the operator
// are turned into the vault ids the appliance's records carry. Names are
// matched exactly and case-sensitively. Unless said otherwise each lookup
// reads the session (fatal "Not Logged in" when missing) and a transport
// failure ends the process with status 2.
#include <optional>
#include <string>

#include "commands/vaults/records.hpp"

namespace vaults {

// A lookup's outcome: the id, or an error text naming what was missing.
struct VaultId {
  std::string id;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Every vault, with its dependencies (up to 999): the one request for them
// (appliance_api::kVaultGet), sent by getGenericVaults; an answer to it already
// received reads through AllVaultsFrom (never fatal, lenient).
GetGenericVaults getGenericVaults();
GetGenericVaults AllVaultsFrom(const std::string& answer);
SSHVaults GetSSHVaults();
PasswordVaults GetPasswordVaults();

// The first SSH / AWS vault named exactly `name`.
VaultId GetSSHVaultId(const std::string& name);
VaultId GetAWSVaultId(const std::string& name);

// The first SSH vault whose name, or else whose id, equals the value. When
// none does, prints "✗ SSH vault '<value>' not found." and returns "".
std::string resolveSSHVaultID(const std::string& nameOrId);

// Never fatal: a missing session file is returned as the error. `out` gets
// whatever decoded (empty on a non-JSON answer, with the decoding error).
std::string GetKerberosVaultByID(const std::string& id, KerberosVaultDetail& out);

// The matching rules behind the lookups, on a page already fetched.
template <class Page>
std::optional<std::string> FirstIdNamed(const Page& page, const std::string& name) {
  for (const auto& v : page.vaults) {
    if (v.name == name) return v._id;
  }
  return std::nullopt;
}
// Per item in list order: its name, or else its id, equals the value.
std::optional<std::string> ResolveIdByNameOrId(const SSHVaults& page, const std::string& nameOrId);

}  // namespace vaults
