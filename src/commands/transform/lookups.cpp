#include "commands/transform/lookups.hpp"

#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"
#include "core/strings.hpp"

namespace transform {

TransformProfileData getProfilesFromWave(const std::string& project) {
  core::Headers s = core::RequireSession();
  std::string path = core::FillPlaceholders(core::Endpoint("TRANSFORM_PROFILES"),
                                            {{"wave_name", core::EscapePathSegment(project)}});
  return DecodeProfiles(core::GetList(s.server + path, s.token));
}

TransformActions getTransformActionsRaw(const std::string& profileId) {
  core::Headers s = core::RequireSession();
  std::string path = core::FillPlaceholders(core::Endpoint("TRANSFORMACTIONS_LINUX"),
                                            {{"profile_id", core::EscapePathSegment(profileId)}});
  return DecodeActions(core::GetList(s.server + path, s.token));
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
  std::string key;
  if (osType == "linux") {
    key = "LOCAL_TRANSFORMACTION_LINUX";
  } else if (osType == "windows") {
    key = "LOCAL_TRANSFORMACTION_WINDOWS";
  } else {
    core::PrintErrorLog({"OS not found", osType});
  }
  TransformAction a;
  a.actionId = actionId;
  a.profileId = profileId;
  a.message = message;
  std::string url = s.server + core::Endpoint(key);
  core::PrintDebugLog({"Posting to:", url});
  core::PostRequest(url, core::EncodeJson(EncodeAction(a)), s.token);
}

std::string stripQuotes(const std::string& text) { return core::Trim(text, "'"); }

}  // namespace transform
