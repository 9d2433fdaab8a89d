/*
 * Declares the `vault list` command so the `vault` group can include it.
 */
#pragma once
#include "cli/command.hpp"

namespace vaults {

extern const cli::CommandSpec kList;

}  // namespace vaults
