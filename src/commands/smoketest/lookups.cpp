/*
 * Finds a vault's id, or a host's presence and id, by name for the smoke test. Each lookup sends
 * one GET, gives up quietly unless the status is 2xx and the body decodes, then scans the list in
 * the order received. Both host questions go through the same search, so they agree on what counts
 * as a match, but each one fetches the list anew.
 */
#include "commands/smoketest/lookups.hpp"

#include <optional>

#include "commands/smoketest/records.hpp"
#include "commands/smoketest/request.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/path_segment.hpp"

namespace smoketest {
namespace {

std::optional<hostEntry> findHost(const appliance_api::Headers& session, const std::string& project,
                                  const std::string& alias) {
  requestOutcome r = doRequest(session, "GET", hostsPath(project), std::nullopt);
  if (!r.error.empty() || !is2xx(r.status)) return std::nullopt;
  auto hosts = decodeHosts(r.body);
  if (!hosts) return std::nullopt;
  for (const auto& h : hosts->data) {
    // Returned as a copy, since the decoded list ends with this function.
    if (h.alias == alias) return h;
  }
  return std::nullopt;
}

}  // namespace

appliance_api::Path hostsPath(const std::string& project) {
  return appliance_api::FillSegments<appliance_api::kListHostsByProject>({{"projectName", project}});
}

std::string findVaultID(const appliance_api::Headers& session, const std::string& name) {
  requestOutcome r = doRequest(session, "GET", appliance_api::kVault + appliance_api::kPasswordVaultsQuery, std::nullopt);
  if (!r.error.empty() || !is2xx(r.status)) return "";
  auto list = decodeVaultList(r.body);
  if (!list) return "";
  for (const auto& v : list->vaults) {
    if (v.name == name) return v.id;
  }
  return "";
}

bool hostAliasPresent(const appliance_api::Headers& session, const std::string& project, const std::string& alias) {
  return findHost(session, project, alias).has_value();
}

std::string hostID(const appliance_api::Headers& session, const std::string& project, const std::string& alias) {
  auto h = findHost(session, project, alias);
  // A blank result can also mean a host listed without an id; hostAliasPresent tells the two
  // apart.
  return h ? h->id : "";
}

}  // namespace smoketest
