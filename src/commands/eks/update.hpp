/*
 * Declares the eks update command's specification for the group to list.
 */
#pragma once
#include "cli/command.hpp"

namespace eks {

extern const cli::CommandSpec kUpdate;

}  // namespace eks
