#pragma once
#include "cli/command.hpp"

namespace pellam {

void registerCommands(cli::Command& pellam);

}  // namespace pellam
