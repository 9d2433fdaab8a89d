#pragma once
#include "cli/command.hpp"

namespace discover {

// Everything under `discover`.
void registerCommands(cli::Command& discover);

}  // namespace discover
