#pragma once
#include "cli/command.hpp"

namespace vaults {

std::vector<cli::Flag> validateBuildboxFlags();
cli::Result validateVault(cli::Context& ctx);

}  // namespace vaults
