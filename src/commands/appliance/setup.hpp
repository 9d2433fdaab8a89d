/*
 * Exposes the setup command's spec to the code that groups commands.
 */
#pragma once
#include <vector>

#include "cli/command.hpp"

namespace appliance {

extern const cli::CommandSpec kSetupAppliance;

}  // namespace appliance
