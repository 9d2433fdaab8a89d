/*
 * Declares the pellam getDeployedApps command's specification, with its flags and action.
 */
#pragma once
#include "cli/command.hpp"

namespace pellam {

extern const cli::CommandSpec kGetDeployedApps;

}  // namespace pellam
