#pragma once
#include <string>

#include "appliance_api/session.hpp"

namespace discover::offline {

// A local tool path, or why there is none.
struct ToolPath {
  std::string path;
  std::string error;
};

// ~/.korvel/tools.tar.gz, downloaded from the appliance once when missing.
// A failed request is fatal.
ToolPath downloadOfflineBinary(const std::string& osType, const appliance_api::Headers& session);

// ~/.korvel/winkvtoolpy.zip, downloaded from the appliance once when missing.
ToolPath getWindowsToolZip(const appliance_api::Headers& session);

}  // namespace discover::offline
