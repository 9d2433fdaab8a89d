#pragma once
// The lookups every transformation command uses. Each reads the session
// (fatal "Not Logged in" when missing); a transport failure ends the
// process with status 2.
#include <string>

#include "commands/transform/records.hpp"

namespace transform {

// The profiles of a project, in the server's order; empty when the answer
// is not a list.
TransformProfileData getProfilesFromWave(const std::string& project);

// The actions the Linux transform service recorded for a profile.
TransformActions getTransformActionsRaw(const std::string& profileId);

struct FoundProfile {
  std::string id;  // empty when none matched
  TranformProfile profile;
};
// The first profile named exactly `profileName` that has a host entry named
// exactly `hostName`.
FoundProfile getProfile(const std::string& project, const std::string& hostName, const std::string& profileName);

// The first / last profile named exactly `name`; nullptr when none.
const TranformProfile* FirstProfileNamed(const TransformProfileData& profiles, const std::string& name);
const TranformProfile* LastProfileNamed(const TransformProfileData& profiles, const std::string& name);

// Reports a step of a local build to the transform service of `osType`
// ("linux" or "windows"; any other is fatal, nothing sent).
void updateTransformAction(const std::string& profileId, const std::string& actionId, const std::string& osType,
                           const std::string& message);

// Every leading and trailing single quote removed.
std::string stripQuotes(const std::string& text);

}  // namespace transform
