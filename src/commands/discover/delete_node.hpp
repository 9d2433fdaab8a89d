#pragma once
#include "cli/command.hpp"

namespace discover {

extern const cli::CommandSpec kDeleteNode;

// Prints the outcome; false when the appliance refused the delete.
bool deleteNodeByID(const std::string& id, const std::string& alias, const std::string& project,
                    const std::string& token, const std::string& server);

}  // namespace discover
