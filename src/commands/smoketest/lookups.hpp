#pragma once
#include <string>

#include "core/endpoints.hpp"
#include "core/session.hpp"

namespace smoketest {

// Each answers "absent" on a transport error, a non-2xx status or an
// undecodable answer; names match exactly, the first match wins.
std::string findVaultID(const core::Headers& session, const std::string& name);
bool hostAliasPresent(const core::Headers& session, const std::string& project, const std::string& alias);
std::string hostID(const core::Headers& session, const std::string& project, const std::string& alias);

core::Path hostsPath(const std::string& project);

}  // namespace smoketest
