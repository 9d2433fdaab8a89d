#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

std::vector<cli::Flag> localBuildFlags();
// `transform local build`: builds the profile's newest prepared directory
// (or --profileDirectory) with the local container engine.
cli::Result build(cli::Context& ctx);

}  // namespace transform
