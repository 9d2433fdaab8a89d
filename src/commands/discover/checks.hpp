#pragma once
#include "cli/command.hpp"

namespace discover {

// Ask the appliance to check a node; the reply body re-indented
// (empty when it is not JSON). An OS type without a check service is reported and nothing is sent.
// `refused`, when given, is set when the check could not be asked or the
// appliance refused it.
std::string Connection(const std::string& nodeId, const std::string& osType, bool* refused = nullptr);
std::string preRequisite(const std::string& nodeId, const std::string& osType, bool* refused = nullptr);

extern const cli::CommandSpec kCheckConnection;
extern const cli::CommandSpec kCheckPrerequisites;

}  // namespace discover
