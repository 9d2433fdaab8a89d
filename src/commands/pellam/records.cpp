/*
 * Turns the deployment service's list answers into records and resolves names to ids on top of
 * them. A fetch sends a GET and hands the text to the matching decoder, so an answer that is not
 * JSON becomes an empty list and later reads as "no match". The lookups that return a Lookup or a
 * namespace fetch their own list and take the first match, while the searches that take a list
 * work on what the caller already fetched and take the last. No list is kept between calls, so a
 * repeated lookup asks the service again.
 */
#include "commands/pellam/records.hpp"

#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/json_record.hpp"
#include "base/path_segment.hpp"
#include "appliance_api/session.hpp"

namespace pellam {

namespace {

// Reads the session and builds a client on every call, so the fetchers below need no session
// argument. The text is re-rendered JSON, which the decoders parse again.
std::string sessionGet(const appliance_api::Path& path) {
  return base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(appliance_api::RequireSession()).Get(path)));
}

}  // namespace

Blueprints DecodeBlueprints(const std::string& answer) {
  return base::DecodeRecord<Blueprints>(base::ParseJson(answer));
}

BlueprintVersions DecodeBlueprintVersions(const std::string& answer) {
  return base::DecodeRecord<BlueprintVersions>(base::ParseJson(answer));
}

BYOCClusters DecodeBYOCClusters(const std::string& answer) {
  return base::DecodeRecord<BYOCClusters>(base::ParseJson(answer));
}

WorkloadList DecodeWorkloadList(const std::string& answer) {
  return base::DecodeRecord<WorkloadList>(base::ParseJson(answer));
}

Blueprints getBlueprintApplications() { return DecodeBlueprints(sessionGet(appliance_api::kPellamAppList)); }

BlueprintVersions GetBlueprintVersions(const std::string& applicationId) {
  return DecodeBlueprintVersions(
      sessionGet(appliance_api::FillSegments<appliance_api::kAppBlueprintVersions>({{"application_id", applicationId}})));
}

BYOCClusters getClusters() { return DecodeBYOCClusters(sessionGet(appliance_api::kByocClusters)); }

WorkloadList getWorkloadList(const std::string& applicationId) {
  return DecodeWorkloadList(
      sessionGet(appliance_api::FillSegments<appliance_api::kGetWorkloadList>({{"application_id", applicationId}})));
}

Lookup GetAppBlueprintId(const std::string& name) {
  Blueprints apps = getBlueprintApplications();
  // The pointer leads into the local list, so the id has to be copied out before returning. The
  // blank second member is what makes ok() true.
  if (auto* a = FirstWhere(apps.data, [&](const Application& x) { return x.name == name; })) return {a->_id, ""};
  return {"", "Application Blueprint - " + name + " not Found"};
}

Lookup GetAppBlueprintVersionId(const std::string& applicationId, const std::string& version) {
  BlueprintVersions versions = GetBlueprintVersions(applicationId);
  if (auto* v = FirstWhere(versions.data, [&](const BlueprintVersion& x) { return x.version == version; })) {
    return {v->_id, ""};
  }
  return {"", "Application Blueprint Version - " + version + " not Found"};
}

std::string GetAppBlueprintNamespace(const std::string& applicationId, const std::string& name) {
  BlueprintVersions versions = GetBlueprintVersions(applicationId);
  // Compares the entry's name, not its version as the lookup above does. A match with a blank
  // namespace gives the same result as no match.
  auto* v = FirstWhere(versions.data, [&](const BlueprintVersion& x) { return x.name == name; });
  return v ? v->namespace_ : "";
}

std::string lastApplicationId(const Blueprints& apps, const std::string& name) {
  // With two applications named "shop", ids a1 then a2, this gives a2, whereas GetAppBlueprintId
  // gives a1.
  auto* a = LastWhere(apps.data, [&](const Application& x) { return x.name == name; });
  return a ? a->_id : "";
}

std::string lastVersionId(const BlueprintVersions& versions, const std::string& version) {
  auto* v = LastWhere(versions.data, [&](const BlueprintVersion& x) { return x.version == version; });
  return v ? v->_id : "";
}

std::string lastClusterId(const BYOCClusters& clusters, const std::string& name) {
  auto* c = LastWhere(clusters.clusters, [&](const BYOCClusterEntry& x) { return x.name == name; });
  return c ? c->_id : "";
}

}  // namespace pellam
