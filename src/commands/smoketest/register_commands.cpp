/*
 * Returns a copy of kSmokeTest, the spec defined beside its action.
 */
#include "commands/smoketest/register_commands.hpp"

#include "commands/smoketest/smoke_test.hpp"

namespace smoketest {

cli::CommandSpec commands() { return kSmokeTest; }

}  // namespace smoketest
