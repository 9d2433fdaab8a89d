#pragma once
#include <vector>

#include "cli/command.hpp"

namespace utils {

std::vector<cli::Flag> LoginFlags();
cli::Result Login(cli::Context& ctx);

}  // namespace utils
