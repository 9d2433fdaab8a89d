#pragma once
#include "cli/command.hpp"

namespace vaults {

// Everything under `vault`.
cli::CommandSpec commands();

}  // namespace vaults
