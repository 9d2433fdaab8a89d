#pragma once
#include "cli/command.hpp"

namespace discover {

std::vector<cli::Flag> showNodeListFlags();
cli::Result showNodeList(cli::Context& ctx);

}  // namespace discover
