#pragma once
#include "cli/command.hpp"

namespace appliance {

// Each runs the installation's compose file with its subcommand and tells
// whether that run succeeded; every problem is printed, none is fatal.
bool StartKorvel();
bool StopKorvel();
bool CheckStatusKorvel();

cli::Result startAppliance(cli::Context& ctx);
cli::Result stopAppliance(cli::Context& ctx);
cli::Result StatusKorvel(cli::Context& ctx);

}  // namespace appliance
