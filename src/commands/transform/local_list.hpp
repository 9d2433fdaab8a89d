#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

std::vector<cli::Flag> localListFlags();
// `transform local list`: the prepared directories of a profile on this buildbox.
cli::Result listTransforms(cli::Context& ctx);

}  // namespace transform
