#pragma once
#include "cli/command.hpp"

namespace vaults {

// Everything under `vault`.
void registerCommands(cli::Command& vault);

}  // namespace vaults
