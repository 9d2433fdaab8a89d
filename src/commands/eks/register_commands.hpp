#pragma once
#include "cli/command.hpp"

namespace eks {

void registerCommands(cli::Command& eks);

}  // namespace eks
