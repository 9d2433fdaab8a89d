#pragma once
#include <vector>

#include "cli/command.hpp"

namespace appliance {

std::vector<cli::Flag> setupFlags();
cli::Result SetupKorvel(cli::Context& ctx);

}  // namespace appliance
