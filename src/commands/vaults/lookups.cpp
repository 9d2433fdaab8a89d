#include "commands/vaults/lookups.hpp"

#include <cstdint>

#include "commands/vaults/decode.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"

namespace vaults {
namespace {

void decodeItem(Decoder& d, const core::json& j, GenericVault& v) {
  if (!d.object(j)) return;
  d.text(j, "discriminator", v.discriminator);
  d.text(j, "_id", v._id);
  d.text(j, "name", v.name);
  d.text(j, "type", v.type);
  const core::json* deps = d.child(j, "dependencies");
  if (deps == nullptr) return;
  const core::json* nodes = d.array(*deps, "nodes");
  if (nodes == nullptr) return;
  for (const auto& n : *nodes) {
    DependencyNode node;
    if (d.object(n)) {
      d.text(n, "modelName", node.modelName);
      d.boolean(n, "bastion", node.bastion);
      d.text(n, "name", node.name);
      d.text(n, "referenceId", node.referenceId);
    }
    v.dependencies.nodes.push_back(std::move(node));
  }
}

void decodeItem(Decoder& d, const core::json& j, PasswordVault& v) {
  if (!d.object(j)) return;
  d.text(j, "discriminator", v.discriminator);
  d.text(j, "_id", v._id);
  d.text(j, "username", v.username);
  d.text(j, "name", v.name);
  d.text(j, "type", v.type);
}

void decodeItem(Decoder& d, const core::json& j, AWSVault& v) {
  if (!d.object(j)) return;
  d.text(j, "discriminator", v.discriminator);
  d.text(j, "_id", v._id);
  d.text(j, "awsAccessKey", v.awsAccessKey);
  d.text(j, "name", v.name);
  d.text(j, "type", v.type);
}

template <class Item>
bool decodePage(const core::json& j, VaultPage<Item>& out) {
  Decoder d;
  if (!d.object(j)) return d.ok;
  d.integer(j, "limit", out.limit);
  d.integer(j, "totalCount", out.totalCount);
  d.integer(j, "totalPages", out.totalPages);
  d.integer(j, "currentPage", out.currentPage);
  if (const core::json* items = d.array(j, "vaults")) {
    for (const auto& item : *items) {
      Item v;
      decodeItem(d, item, v);
      out.vaults.push_back(std::move(v));
    }
  }
  return d.ok;
}

// GetList gives "" for an answer that is not JSON: that is an empty list.
template <class Page>
Page fetchPage(const core::Path& pathAndQuery) {
  core::Headers s = core::RequireSession();
  Page page;
  DecodeVaultPage(core::ParseJson(core::ApplianceClient(s).GetList(pathAndQuery)), page);
  return page;
}

VaultId idOrError(const std::optional<std::string>& id, const char* kind, const std::string& name) {
  if (id) return {*id, ""};
  return {"", std::string(kind) + " vault - " + name + " not found"};
}

}  // namespace

bool DecodeVaultPage(const core::json& j, GetGenericVaults& out) { return decodePage(j, out); }
bool DecodeVaultPage(const core::json& j, PasswordVaults& out) { return decodePage(j, out); }
bool DecodeVaultPage(const core::json& j, AWSVaults& out) { return decodePage(j, out); }

GetGenericVaults getGenericVaults() {
  return fetchPage<GetGenericVaults>(core::api::kVaultGet);
}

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
  return DecodeKerberosVault(core::ApplianceClient(s).GetList(core::api::kVault + core::EscapePathSegment(id)), out);
}

std::string DecodeKerberosVault(const std::string& answer, KerberosVaultDetail& out) {
  KerberosVaultDetail v;
  Decoder d;
  core::json j = core::ParseJson(answer);
  if (d.object(j)) {
    d.text(j, "_id", v._id);
    d.text(j, "name", v.name);
    d.text(j, "type", v.type);
    d.text(j, "domainRealm", v.domainRealm);
    d.text(j, "domainUsername", v.domainUsername);
    d.text(j, "domainControllerIP", v.domainControllerIP);
    d.text(j, "kerberosConfig", v.kerberosConfig);
  }
  out = v;
  if (j.is_discarded()) return "decode Kerberos vault: the answer is not JSON";
  if (!d.ok) return "decode Kerberos vault: the answer does not have the expected shape";
  return "";
}

}  // namespace vaults
