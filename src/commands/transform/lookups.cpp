#include "commands/transform/lookups.hpp"

#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/session.hpp"
#include "core/strings.hpp"

namespace transform {

TransformProfileData getProfilesFromWave(const std::string& project) {
  core::Headers s = core::RequireSession();
  core::Path path = core::FillSegments<core::api::kTransformProfiles>({{"wave_name", project}});
  return DecodeProfiles(core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(s).Get(path))));
}

TransformActions getTransformActionsRaw(const std::string& profileId) {
  core::Headers s = core::RequireSession();
  core::Path path = core::FillSegments<core::api::kTransformActionsLinux>({{"profile_id", profileId}});
  return DecodeActions(core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(s).Get(path))));
}

const TranformProfile* FirstProfileNamed(const TransformProfileData& profiles, const std::string& name) {
  for (const auto& p : profiles) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

const TranformProfile* LastProfileNamed(const TransformProfileData& profiles, const std::string& name) {
  const TranformProfile* found = nullptr;
  for (const auto& p : profiles) {
    if (p.name == name) found = &p;
  }
  return found;
}

FoundProfile getProfile(const std::string& project, const std::string& hostName, const std::string& profileName) {
  for (auto& p : getProfilesFromWave(project)) {
    if (p.name != profileName) continue;
    for (const auto& h : p.nodeProcessesMaps) {
      if (h.hostName == hostName) return {p._id, std::move(p)};
    }
  }
  return {};
}

void updateTransformAction(const std::string& profileId, const std::string& actionId, const std::string& osType,
                           const std::string& message) {
  core::Headers s = core::RequireSession();
  const core::Endpoint* key = nullptr;
  if (osType == "linux") {
    key = &core::api::kLocalTransformActionLinux;
  } else if (osType == "windows") {
    key = &core::api::kLocalTransformActionWindows;
  } else {
    core::PrintErrorLog({"OS not found", osType});
  }
  TransformAction a;
  a.actionId = actionId;
  a.profileId = profileId;
  a.message = message;
  const core::ApplianceClient api(s);
  core::PrintDebugLog({"Posting to:", api.Url(*key)});
  core::BodyOrAbort(api.Post(*key, core::EncodeJson(EncodeAction(a))));
}

std::string stripQuotes(const std::string& text) { return core::Trim(text, "'"); }

}  // namespace transform
