#pragma once
#include "cli/command.hpp"

namespace smoketest {

// The top-level `smoke-test` command.
cli::CommandSpec commands();

}  // namespace smoketest
