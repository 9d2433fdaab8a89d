#include "commands/smoketest/steps.hpp"

#include <optional>

#include "commands/discover/add_node.hpp"
#include "commands/smoketest/lookups.hpp"
#include "commands/smoketest/report.hpp"
#include "commands/smoketest/request.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/format.hpp"
#include "base/path_segment.hpp"

namespace smoketest {
namespace {

std::string quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace

checkResult checkAuth(const appliance_api::Headers& session) {
  auto start = Clock::now();
  requestOutcome r = doRequest(session, "GET", appliance_api::kListWaves, std::nullopt);
  if (!r.error.empty()) return result(kStepAuth, "FAIL", "cannot reach appliance: " + r.error, start);
  if (is2xx(r.status)) {
    if (decodeWaves(r.body)) return result(kStepAuth, "PASS", "authenticated; core-engine and DB reachable", start);
    return result(kStepAuth, "FAIL", "invalid response from core-engine", start);
  }
  if (r.status == 401 || r.status == 403) {
    return result(kStepAuth, "FAIL", "token rejected (expired?). Run 'kvctl login' again", start);
  }
  return result(kStepAuth, "FAIL", base::Sprintf("unexpected HTTP %ld", r.status), start);
}

checkResult ensureVault(const appliance_api::Headers& session, const std::string& name, const std::string& username,
                        const std::string& password, std::string& vaultId) {
  auto start = Clock::now();
  vaultId = findVaultID(session, name);
  if (!vaultId.empty()) return result(kStepVault, "PASS", quoted(name) + " already present (ok)", start);
  requestOutcome r = doRequest(session, "POST", appliance_api::kVault, encodeVaultCreate(name, username, password));
  if (!r.error.empty()) return result(kStepVault, "FAIL", "vault-service unreachable: " + r.error, start);
  if (!is2xx(r.status)) {
    return result(kStepVault, "FAIL", base::Sprintf("vault create returned HTTP %ld", r.status), start);
  }
  vaultId = findVaultID(session, name);
  if (vaultId.empty()) return result(kStepVault, "FAIL", "vault created but not found on re-list", start);
  return result(kStepVault, "PASS", "created " + quoted(name), start);
}

checkResult ensureHost(const appliance_api::Headers& session, const std::string& project, const nodeItem& node) {
  auto start = Clock::now();
  if (hostAliasPresent(session, project, node.alias)) {
    return result(kStepHost, "PASS", quoted(node.alias) + " already present in " + quoted(project) + " (ok)", start);
  }
  requestOutcome r = doRequest(session, "POST", appliance_api::kDiscoverAddNode, discover::nodeStrPayload(project, node));
  if (!r.error.empty()) return result(kStepHost, "FAIL", "core-engine unreachable: " + r.error, start);
  if (is2xx(r.status)) {
    return result(kStepHost, "PASS", "added " + quoted(node.alias) + "; project " + quoted(project) + " created",
                  start);
  }
  return result(kStepHost, "FAIL",
                base::Sprintf("add host returned HTTP %ld: %s", r.status, snippet(r.body).c_str()), start);
}

checkResult verifyProjectListed(const appliance_api::Headers& session, const std::string& project) {
  auto start = Clock::now();
  requestOutcome r = doRequest(session, "GET", appliance_api::kListWaves, std::nullopt);
  if (!r.error.empty()) return result(kStepProjects, "FAIL", "cannot list projects: " + r.error, start);
  if (!is2xx(r.status)) {
    return result(kStepProjects, "FAIL", base::Sprintf("list projects returned HTTP %ld", r.status), start);
  }
  auto waves = decodeWaves(r.body);
  if (!waves) return result(kStepProjects, "FAIL", "invalid projects response", start);
  for (const auto& w : waves->data) {
    if (w.name == project) {
      return result(kStepProjects, "PASS",
                    quoted(project) + base::Sprintf(" listed (%zu project/s total)", waves->data.size()), start);
    }
  }
  return result(kStepProjects, "FAIL", quoted(project) + " not found in project list", start);
}

checkResult verifyHostListed(const appliance_api::Headers& session, const std::string& project, const std::string& alias) {
  auto start = Clock::now();
  requestOutcome r = doRequest(session, "GET", hostsPath(project), std::nullopt);
  if (!r.error.empty()) return result(kStepHosts, "FAIL", "cannot list hosts: " + r.error, start);
  if (!is2xx(r.status)) {
    return result(kStepHosts, "FAIL", base::Sprintf("list hosts returned HTTP %ld", r.status), start);
  }
  auto hosts = decodeHosts(r.body);
  if (!hosts) return result(kStepHosts, "FAIL", "invalid hosts response", start);
  for (const auto& h : hosts->data) {
    if (h.alias == alias) {
      return result(kStepHosts, "PASS",
                    quoted(alias) + " listed under " + quoted(project) +
                        base::Sprintf(" (%zu host/s)", hosts->data.size()),
                    start);
    }
  }
  return result(kStepHosts, "FAIL", quoted(alias) + " not found under " + quoted(project), start);
}

checkResult cleanupHost(const appliance_api::Headers& session, const std::string& project, const std::string& alias) {
  auto start = Clock::now();
  std::string id = hostID(session, project, alias);
  if (id.empty()) return result(kStepCleanHost, "PASS", quoted(alias) + " not present (already clean)", start);
  appliance_api::Path target = appliance_api::kNode + base::EscapePathSegment(id) + "/delete";
  requestOutcome r = doRequest(session, "POST", target, std::nullopt);
  if (!r.error.empty()) return result(kStepCleanHost, "FAIL", "delete request failed: " + r.error, start);
  if (is2xx(r.status)) return result(kStepCleanHost, "PASS", "deleted " + quoted(alias), start);
  return result(kStepCleanHost, "FAIL", base::Sprintf("delete host returned HTTP %ld", r.status), start);
}

checkResult cleanupVault(const appliance_api::Headers& session, const std::string& name) {
  auto start = Clock::now();
  std::string id = findVaultID(session, name);
  if (id.empty()) return result(kStepCleanVault, "PASS", quoted(name) + " not present (already clean)", start);
  appliance_api::Path target = appliance_api::kVault + base::EscapePathSegment(id);
  requestOutcome r = doRequest(session, "DELETE", target, std::nullopt);
  if (!r.error.empty()) return result(kStepCleanVault, "FAIL", "delete request failed: " + r.error, start);
  if (is2xx(r.status)) return result(kStepCleanVault, "PASS", "deleted " + quoted(name), start);
  return result(kStepCleanVault, "FAIL", base::Sprintf("delete vault returned HTTP %ld", r.status), start);
}

}  // namespace smoketest
