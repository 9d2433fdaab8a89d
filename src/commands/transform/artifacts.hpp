#pragma once
// Where the transform service leaves prepared build directories on a
// buildbox, and how a local build names its image and its reports.
#include <string>
#include <vector>

#include "cli/outcome.hpp"

namespace transform {

inline constexpr const char* kArtifactBase = "/opt/.kv-tools/data/transform/prepare/";

struct ProfileDirectories {
  std::vector<std::string> directories;  // full paths, newest first
  std::string os;                        // the profile's buildBoxType; empty when nothing was found
  cli::Outcome miss;                     // how a run ends when nothing was found; said already
};

// Prints what it looks for and what is missing.
ProfileDirectories fetchProfileDirectories(const std::string& project, const std::string& profileName);

// The artifact directory of a profile for `os` ("linux" or "windows");
// empty for any other system, or when an id could step out of the base.
std::string ArtifactDirectory(const std::string& os, const std::string& userId, const std::string& nodeId);

// Entries of `dir` prepared for the profile, newest first, as dir + "/" + name.
std::vector<std::string> PreparedDirectories(const std::string& dir, const std::string& os,
                                             const std::string& profileName);

// "Web App" -> "webapp:latest", "Api:V2" -> "api:v2": lower case, no blanks,
// and whatever else the engine's reference grammar refuses mapped into it
// ("Shop (EU)" -> "shop-eu:latest").
std::string ImageName(const std::string& profileName);

// A random RFC 4122 version 4 UUID in canonical text form.
std::string NewUuidV4();

}  // namespace transform
