#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

std::vector<cli::Flag> getDockerfileFlags();
// `transform getDockerfile`: writes the profile's Dockerfile to
// "<profileName>-Dockerfile" in the current directory.
cli::Result getDockerfile(cli::Context& ctx);

}  // namespace transform
