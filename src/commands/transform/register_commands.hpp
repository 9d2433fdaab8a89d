#pragma once
#include "cli/command.hpp"

namespace transform {

// The `transform` group and its `local` group.
cli::CommandSpec commands();

}  // namespace transform
