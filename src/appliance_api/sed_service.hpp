#pragma once
#include <string>

namespace appliance_api {

// Where `setup appliance` records the installation directory.
inline constexpr const char* kSystemConfigPath = "/root/.appliance/system.config";

// The rewrite itself: on every line holding "/<service>:", everything from
// the first such occurrence to the end of the line becomes
// "/<service>:<tag>". Both are literal text. Returns an error text or "".
std::string RewriteImageTag(const std::string& composePath, const std::string& service,
                            const std::string& tag);

// Rewrites the tag in <installation dir>/kvctl-compose.yaml and reports it.
void SedService(const std::string& service, const std::string& tag);

}  // namespace appliance_api
