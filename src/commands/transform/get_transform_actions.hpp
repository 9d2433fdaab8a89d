#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

// `transform getTransformActions`: a profile's actions, by id or by name.
extern const cli::CommandSpec kGetTransformActions;

}  // namespace transform
