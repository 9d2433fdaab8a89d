/*
 * Makes the command that prints a project's nodes available to other sources.
 */
#pragma once
#include "cli/command.hpp"

namespace discover {

extern const cli::CommandSpec kGetNodes;

}  // namespace discover
