#pragma once
#include "cli/command.hpp"

namespace utils {

// `utils buildVersionKV`: the appliance's service version tags.
extern const cli::CommandSpec kBuildVersion;

}  // namespace utils
