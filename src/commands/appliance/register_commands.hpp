#pragma once
#include "cli/command.hpp"

namespace appliance {

// The appliance lifecycle commands, into the existing `setup`, `start`,
// `status`, `stop`, `patch` and `update` groups of the root.
void registerCommands(cli::Command& root);

}  // namespace appliance
