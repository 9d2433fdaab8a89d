#pragma once
#include "cli/command.hpp"

namespace discover {

// Everything under `discover`.
cli::CommandSpec commands();

}  // namespace discover
