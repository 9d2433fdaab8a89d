/*
 * Lets other sources run the project listing action directly.
 */
#pragma once
#include "cli/command.hpp"

namespace discover {

std::vector<cli::Flag> showWaveListFlags();
cli::Result showWaveList(cli::Context& ctx);

}  // namespace discover
