#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

// `transform getDockerfile`: writes the profile's Dockerfile to
// "<profileName>-Dockerfile" in the current directory.
extern const cli::CommandSpec kGetDockerfile;

}  // namespace transform
