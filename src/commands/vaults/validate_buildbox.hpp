/*
 * Declares the `vault validate buildbox` command for the nested validate group.
 */
#pragma once
#include "cli/command.hpp"

namespace vaults {

extern const cli::CommandSpec kValidateBuildbox;

}  // namespace vaults
