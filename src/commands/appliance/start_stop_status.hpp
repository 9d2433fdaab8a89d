#pragma once
#include "cli/command.hpp"

namespace appliance {

// Each runs the installation's compose file with its subcommand and tells
// whether that run succeeded; every problem is printed, none is fatal.
bool StartKorvel();
bool StopKorvel();
bool CheckStatusKorvel();

extern const cli::CommandSpec kStartAppliance;
extern const cli::CommandSpec kStopAppliance;
extern const cli::CommandSpec kStatusAppliance;

}  // namespace appliance
