#pragma once
#include <string>
#include <vector>

namespace discover::offline {

// The remote command that unpacks the tool and runs it.
inline constexpr const char* kLinuxDiscoveryCommand =
    "cd .korvel && tar -zxf tools.tar.gz && mkdir -p yelt-discovery && tar -xf tools.tar.gz -C yelt-discovery "
    "&& cd yelt-discovery/tools && sudo ./discover.sh";

// A secret holding both "--BEGIN" and "--END" is a private key.
bool isPrivateKeySecret(const std::string& secret);

// The remote result paths the tool announced, in output order.
std::vector<std::string> resultMarkerPaths(const std::string& output);

// Discovers one Linux host over SSH and fetches its result archive into
// resultFolder. Returns the local result path, empty when none was produced.
// A bad key or a failed connection is fatal.
std::string offlineDiscoverLinuxSystem(const std::string& node, const std::string& user, const std::string& secret,
                                       const std::string& toolPath, const std::string& resultFolder);

}  // namespace discover::offline
