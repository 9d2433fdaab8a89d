#pragma once
#include "cli/command.hpp"

namespace eks {

// The `eks` group.
cli::CommandSpec commands();

}  // namespace eks
