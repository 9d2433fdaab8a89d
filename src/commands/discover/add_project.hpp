#pragma once
#include "cli/command.hpp"

namespace discover {

std::vector<cli::Flag> addNodesFileFlags();
cli::Result addNodesFile(cli::Context& ctx);

}  // namespace discover
