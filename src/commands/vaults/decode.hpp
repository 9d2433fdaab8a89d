#pragma once
// The members of the vault records, for core/json_record. The vault commands
// decode strictly: a member of another type (null counts as absent) marks
// the answer as not having the shape they expect.
#include "commands/vaults/lookups.hpp"
#include "core/json_record.hpp"

namespace vaults {

template <class V>
void Fields(V& v, DependencyNode& n) {
  v("modelName", n.modelName);
  v("bastion", n.bastion);
  v("name", n.name);
  v("referenceId", n.referenceId);
}

template <class V>
void Fields(V& v, VaultDependencies& d) {
  v("nodes", d.nodes);
}

template <class V>
void Fields(V& v, GenericVault& g) {
  v("discriminator", g.discriminator);
  v("_id", g._id);
  v("name", g.name);
  v("type", g.type);
  v("dependencies", g.dependencies);
}

template <class V>
void Fields(V& v, PasswordVault& p) {
  v("discriminator", p.discriminator);
  v("_id", p._id);
  v("username", p.username);
  v("name", p.name);
  v("type", p.type);
}

template <class V>
void Fields(V& v, AWSVault& a) {
  v("discriminator", a.discriminator);
  v("_id", a._id);
  v("awsAccessKey", a.awsAccessKey);
  v("name", a.name);
  v("type", a.type);
}

template <class V, class Item>
void Fields(V& v, VaultPage<Item>& p) {
  v("limit", p.limit);
  v("totalCount", p.totalCount);
  v("totalPages", p.totalPages);
  v("currentPage", p.currentPage);
  v("vaults", p.vaults);
}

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

}  // namespace vaults
