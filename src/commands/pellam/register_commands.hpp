#pragma once
#include "cli/command.hpp"

namespace pellam {

// The `pellam` group.
cli::CommandSpec commands();

}  // namespace pellam
