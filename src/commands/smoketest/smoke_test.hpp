#pragma once
#include <vector>

#include "cli/command.hpp"

namespace smoketest {

std::vector<cli::Flag> smokeTestFlags();
cli::Result runSmokeTest(cli::Context& ctx);

}  // namespace smoketest
