#pragma once
#include "cli/command.hpp"

namespace smoketest {

// The top-level `smoke-test` command.
void registerCommands(cli::Command& root);

}  // namespace smoketest
