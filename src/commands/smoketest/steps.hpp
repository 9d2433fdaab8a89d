#pragma once
#include <string>

#include "commands/smoketest/check_result.hpp"
#include "commands/smoketest/records.hpp"
#include "appliance_api/session.hpp"

namespace smoketest {

inline constexpr const char* kStepAuth = "Login / token valid";
inline constexpr const char* kStepVault = "Add sample vault";
inline constexpr const char* kStepHost = "Add sample host (creates project)";
inline constexpr const char* kStepProjects = "List projects";
inline constexpr const char* kStepHosts = "List hosts in project";
inline constexpr const char* kStepCleanHost = "Cleanup: delete sample host";
inline constexpr const char* kStepCleanVault = "Cleanup: delete sample vault";

checkResult checkAuth(const appliance_api::Headers& session);
// Also yields the vault's id, empty when there is none.
checkResult ensureVault(const appliance_api::Headers& session, const std::string& name, const std::string& username,
                        const std::string& password, std::string& vaultId);
checkResult ensureHost(const appliance_api::Headers& session, const std::string& project, const nodeItem& node);
checkResult verifyProjectListed(const appliance_api::Headers& session, const std::string& project);
checkResult verifyHostListed(const appliance_api::Headers& session, const std::string& project, const std::string& alias);
checkResult cleanupHost(const appliance_api::Headers& session, const std::string& project, const std::string& alias);
checkResult cleanupVault(const appliance_api::Headers& session, const std::string& name);

}  // namespace smoketest
