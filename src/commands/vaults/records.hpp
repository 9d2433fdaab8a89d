#pragma once
// The vault records the appliance sends, each with its members for
// core/json_record. `vault list` and the Kerberos vault decode strictly (a
// member of another type marks the answer as not having the shape they
// expect; null counts as absent); the others take whatever decoded.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json_record.hpp"

namespace vaults {

struct DependencyNode {
  std::string modelName;
  bool bastion = false;
  std::string name;
  std::string referenceId;
};

template <class V>
void Fields(V& v, DependencyNode& n) {
  v("modelName", n.modelName);
  v("bastion", n.bastion);
  v("name", n.name);
  v("referenceId", n.referenceId);
}

struct VaultDependencies {
  std::vector<DependencyNode> nodes;
};

template <class V>
void Fields(V& v, VaultDependencies& d) {
  v("nodes", d.nodes);
}

// An item of any kind, as the listing with dependencies shows it.
struct GenericVault {
  std::string discriminator;
  std::string _id;
  std::string name;
  std::string type;
  VaultDependencies dependencies;
};

template <class V>
void Fields(V& v, GenericVault& g) {
  v("discriminator", g.discriminator);
  v("_id", g._id);
  v("name", g.name);
  v("type", g.type);
  v("dependencies", g.dependencies);
}

struct PasswordVault {
  std::string discriminator;
  std::string _id;
  std::string username;
  std::string name;
  std::string type;
};

template <class V>
void Fields(V& v, PasswordVault& p) {
  v("discriminator", p.discriminator);
  v("_id", p._id);
  v("username", p.username);
  v("name", p.name);
  v("type", p.type);
}

struct AWSVault {
  std::string discriminator;
  std::string _id;
  std::string awsAccessKey;
  std::string name;
  std::string type;
};

template <class V>
void Fields(V& v, AWSVault& a) {
  v("discriminator", a.discriminator);
  v("_id", a._id);
  v("awsAccessKey", a.awsAccessKey);
  v("name", a.name);
  v("type", a.type);
}

// One page of a vault listing.
template <class Item>
struct VaultPage {
  int64_t limit = 0;
  int64_t totalCount = 0;
  int64_t totalPages = 0;
  int64_t currentPage = 0;
  std::vector<Item> vaults;
};

template <class V, class Item>
void Fields(V& v, VaultPage<Item>& p) {
  v("limit", p.limit);
  v("totalCount", p.totalCount);
  v("totalPages", p.totalPages);
  v("currentPage", p.currentPage);
  v("vaults", p.vaults);
}

using GetGenericVaults = VaultPage<GenericVault>;
using SSHVaults = VaultPage<GenericVault>;
using PasswordVaults = VaultPage<PasswordVault>;
using AWSVaults = VaultPage<AWSVault>;

// One vault asked for by id, as `vault list` shows it.
struct SingleVault {
  std::string name, type, _id;
};

template <class V>
void Fields(V& v, SingleVault& s) {
  v("name", s.name);
  v("type", s.type);
  v("_id", s._id);
}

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

template <class V>
void Fields(V& v, KerberosVaultDetail& k) {
  v("_id", k._id);
  v("name", k.name);
  v("type", k.type);
  v("domainRealm", k.domainRealm);
  v("domainUsername", k.domainUsername);
  v("domainControllerIP", k.domainControllerIP);
  v("kerberosConfig", k.kerberosConfig);
}

// A buildbox vault's stored settings, as its validation reads them back.
struct buildBoxVaultDetail {
  std::string _id;
  std::string name;
  std::string host;
  int64_t port = 0;
  std::string vaultId;
  std::string buildBoxUsername;
  std::string connectionType;
  std::string osType;
};

template <class V>
void Fields(V& v, buildBoxVaultDetail& d) {
  v("_id", d._id);
  v("name", d.name);
  v("host", d.host);
  v("port", d.port);
  v("vaultId", d.vaultId);
  v("buildBoxUsername", d.buildBoxUsername);
  v("connectionType", d.connectionType);
  v("osType", d.osType);
}

// Fills `out` from the answer for one Kerberos vault; returns the decoding error.
std::string DecodeKerberosVault(const std::string& answer, KerberosVaultDetail& out);

}  // namespace vaults
