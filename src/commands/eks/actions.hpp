/*
 * Pairs functions that return a flag list with actions that take a cli::Context and return a
 * cli::Result, the shape a CommandSpec's action has; about has no flag list.
 */
#pragma once
// The EKS blueprint commands: their flags and actions.
#include <vector>

#include "cli/command.hpp"

namespace eks {

std::vector<cli::Flag> getFlags();
cli::Result geteksblueprints(cli::Context& ctx);

std::vector<cli::Flag> deleteFlags();
cli::Result deleteeksblueprint(cli::Context& ctx);

std::vector<cli::Flag> createFlags();
cli::Result createeksblueprint(cli::Context& ctx);

std::vector<cli::Flag> updateFlags();
cli::Result updateeksblueprint(cli::Context& ctx);

cli::Result about(cli::Context& ctx);

std::vector<cli::Flag> outputFlags();
cli::Result output(cli::Context& ctx);

}  // namespace eks
