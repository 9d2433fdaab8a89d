/*
 * Declares the pellam deploy command's specification, with its flags and action.
 */
#pragma once
#include "cli/command.hpp"

namespace pellam {

extern const cli::CommandSpec kDeploy;

}  // namespace pellam
