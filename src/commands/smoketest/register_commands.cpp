#include "commands/smoketest/register_commands.hpp"

#include "commands/smoketest/smoke_test.hpp"

namespace smoketest {

void registerCommands(cli::Command& root) {
  root.Leaf("smoke-test",
            "Prove a freshly installed appliance works: login, add sample vault, add sample host (creates a "
            "project), then list projects and hosts",
            smokeTestFlags(), runSmokeTest);
}

}  // namespace smoketest
