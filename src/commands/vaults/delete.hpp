#pragma once
#include "cli/command.hpp"

namespace vaults {

std::vector<cli::Flag> deleteFlags();
cli::Result deleteVault(cli::Context& ctx);

}  // namespace vaults
