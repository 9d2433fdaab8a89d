#pragma once
// Vault lookups shared by the command families: names given by the operator
// are turned into the vault ids the appliance's records carry. Names are
// matched exactly and case-sensitively. Unless said otherwise each lookup
// reads the session (fatal "Not Logged in" when missing) and a transport
// failure ends the process with status 2.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json_util.hpp"

namespace vaults {

struct DependencyNode {
  std::string modelName;
  bool bastion = false;
  std::string name;
  std::string referenceId;
};

struct VaultDependencies {
  std::vector<DependencyNode> nodes;
};

// An item of any kind, as the listing with dependencies shows it.
struct GenericVault {
  std::string discriminator;
  std::string _id;
  std::string name;
  std::string type;
  VaultDependencies dependencies;
};

struct PasswordVault {
  std::string discriminator;
  std::string _id;
  std::string username;
  std::string name;
  std::string type;
};

struct AWSVault {
  std::string discriminator;
  std::string _id;
  std::string awsAccessKey;
  std::string name;
  std::string type;
};

// One page of a vault listing.
template <class Item>
struct VaultPage {
  int64_t limit = 0;
  int64_t totalCount = 0;
  int64_t totalPages = 0;
  int64_t currentPage = 0;
  std::vector<Item> vaults;
};

using GetGenericVaults = VaultPage<GenericVault>;
using SSHVaults = VaultPage<GenericVault>;
using PasswordVaults = VaultPage<PasswordVault>;
using AWSVaults = VaultPage<AWSVault>;

// The appliance does not release the domain password.
struct KerberosVaultDetail {
  std::string _id;
  std::string name;
  std::string type;
  std::string domainRealm;
  std::string domainUsername;
  std::string domainControllerIP;
  std::string kerberosConfig;
};

// A lookup's outcome: the id, or an error text naming what was missing.
struct VaultId {
  std::string id;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Every vault, with its dependencies (up to 999).
GetGenericVaults getGenericVaults();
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

// Decoders of appliance answers. They fill what matches and report whether
// everything present had the expected type (a JSON text that is not a value
// at all, or not an object, also counts as a mismatch).
bool DecodeVaultPage(const core::json& j, GetGenericVaults& out);
bool DecodeVaultPage(const core::json& j, PasswordVaults& out);
bool DecodeVaultPage(const core::json& j, AWSVaults& out);
// Fills `out` from the answer for one Kerberos vault; returns the decoding error.
std::string DecodeKerberosVault(const std::string& answer, KerberosVaultDetail& out);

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
