#include "commands/transform/lookups.hpp"

#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/path_segment.hpp"
#include "appliance_api/session.hpp"
#include "base/strings.hpp"

namespace transform {

TransformProfileData getProfilesFromWave(const std::string& project) {
  appliance_api::Headers s = appliance_api::RequireSession();
  appliance_api::Path path = appliance_api::FillSegments<appliance_api::kTransformProfiles>({{"wave_name", project}});
  return DecodeProfiles(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(s).Get(path))));
}

TransformActions getTransformActionsRaw(const std::string& profileId) {
  appliance_api::Headers s = appliance_api::RequireSession();
  appliance_api::Path path = appliance_api::FillSegments<appliance_api::kTransformActionsLinux>({{"profile_id", profileId}});
  return DecodeActions(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(s).Get(path))));
}

// The result points into profiles, so it is valid only while that list lives unchanged.
const TranformProfile* FirstProfileNamed(const TransformProfileData& profiles, const std::string& name) {
  for (const auto& p : profiles) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const TranformProfile* LastProfileNamed(const TransformProfileData& profiles, const std::string& name) {
  const TranformProfile* found = nullptr;
  for (const auto& p : profiles) {
    // No early return: a later match replaces an earlier one, so the names a, b, a give the third
    // entry for a.
    if (p.name == name) found = &p;
  }
  return found;
}

FoundProfile getProfile(const std::string& project, const std::string& hostName, const std::string& profileName) {
  for (auto& p : getProfilesFromWave(project)) {
    if (p.name != profileName) continue;
    for (const auto& h : p.nodeProcessesMaps) {
      // The id is copied before p is moved from, because braced initialisers are evaluated left to
      // right.
      if (h.hostName == hostName) return {p._id, std::move(p)};
    }
  }
  return {};
}

void updateTransformAction(const std::string& profileId, const std::string& actionId, const std::string& osType,
                           const std::string& message) {
  appliance_api::Headers s = appliance_api::RequireSession();
  const appliance_api::Endpoint* key = nullptr;
  if (osType == "linux") {
    key = &appliance_api::kLocalTransformActionLinux;
  } else if (osType == "windows") {
    key = &appliance_api::kLocalTransformActionWindows;
  } else {
    base::PrintErrorLog({"OS not found", osType});
  }
  TransformAction a;
  a.actionId = actionId;
  a.profileId = profileId;
  a.message = message;
  const appliance_api::ApplianceClient api(s);
  base::PrintDebugLog({"Posting to:", api.Url(*key)});
  appliance_api::BodyOrAbort(api.Post(*key, base::EncodeJson(EncodeAction(a))));
}

std::string stripQuotes(const std::string& text) { return base::Trim(text, "'"); }

}  // namespace transform
