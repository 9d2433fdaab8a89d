#pragma once
#include "cli/command.hpp"

namespace transform {

// Fills the `transform` group and its `local` group.
void registerCommands(cli::Command& transform);

}  // namespace transform
