/*
 * Declares the smoke-test command spec that commands() hands out.
 */
#pragma once
#include <vector>

#include "cli/command.hpp"

namespace smoketest {

extern const cli::CommandSpec kSmokeTest;

}  // namespace smoketest
