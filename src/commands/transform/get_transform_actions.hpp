#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

std::vector<cli::Flag> getTransformActionsFlags();
// `transform getTransformActions`: a profile's actions, by id or by name.
cli::Result getTransformActions(cli::Context& ctx);

}  // namespace transform
