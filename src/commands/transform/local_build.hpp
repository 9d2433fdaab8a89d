#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

// `transform local build`: builds the profile's newest prepared directory
// (or --profileDirectory) with the local container engine.
extern const cli::CommandSpec kLocalBuild;

}  // namespace transform
