#pragma once
#include <string>

namespace discover::offline {

// The remote path of the result archive named in the discovery tool's
// output: the first absolute ...DiscoveryData\... path, else the first
// DiscoveryData\... path taken relative to the work folder; empty when none.
std::string parseWindowsResultPath(const std::string& output, const std::string& workFolder);

}  // namespace discover::offline
