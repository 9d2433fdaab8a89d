#pragma once
#include "cli/command.hpp"

namespace vaults {

std::vector<cli::Flag> listFlags();
cli::Result vaultList(cli::Context& ctx);

}  // namespace vaults
