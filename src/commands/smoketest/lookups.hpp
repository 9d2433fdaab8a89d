#pragma once
#include <string>

#include "appliance_api/endpoints.hpp"
#include "appliance_api/session.hpp"

namespace smoketest {

// Each answers "absent" on a transport error, a non-2xx status or an
// undecodable answer; names match exactly, the first match wins.
std::string findVaultID(const appliance_api::Headers& session, const std::string& name);
bool hostAliasPresent(const appliance_api::Headers& session, const std::string& project, const std::string& alias);
std::string hostID(const appliance_api::Headers& session, const std::string& project, const std::string& alias);

appliance_api::Path hostsPath(const std::string& project);

}  // namespace smoketest
