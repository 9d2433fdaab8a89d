#pragma once
#include "cli/command.hpp"

namespace appliance {

// The lifecycle groups, each holding its appliance command; the top level
// places them.
cli::CommandSpec setupCommands();
cli::CommandSpec startCommands();
cli::CommandSpec statusCommands();
cli::CommandSpec stopCommands();
cli::CommandSpec patchCommands();
cli::CommandSpec updateCommands();

}  // namespace appliance
