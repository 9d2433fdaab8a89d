/*
 * Assembles the command-line application: its record, the global flags and the top-level commands.
 * Everything hangs on one root command, which app.root owns on the heap, so the local reference to
 * it stays valid while children are added.
 */
#include "commands/command_tree.hpp"

#include "commands/appliance/register_commands.hpp"
#include "commands/discover/register_commands.hpp"
#include "commands/eks/register_commands.hpp"
#include "commands/pellam/register_commands.hpp"
#include "commands/smoketest/register_commands.hpp"
#include "commands/transform/register_commands.hpp"
#include "commands/utils/login.hpp"
#include "commands/utils/register_commands.hpp"
#include "commands/vaults/register_commands.hpp"

namespace commands {

cli::App BuildApp(const std::string& programName, const std::string& usageLine) {
  cli::App app;
  app.name = "YELT CLI";
  app.version = "2.1.8";
  app.usage = usageLine;
  app.root = std::make_unique<cli::Command>(programName, usageLine);
  cli::Command& root = *app.root;
  root.flags = {
      cli::Flag::Text("output", "Output format", "json"),
      cli::Flag::Text("vv", "Output verbosity", "verbose"),
  };

  root.Alias(utils::kLogin);  // `utils login`, first in help as plain `login`
  // Groups are added in this order, so moving an entry here moves the command too. The login alias
  // and these thirteen groups make up the fourteen top-level commands.
  const cli::CommandSpec groups[] = {
      pellam::commands(),
      eks::commands(),
      utils::commands(),
      discover::commands(),
      appliance::setupCommands(),
      appliance::startCommands(),
      appliance::statusCommands(),
      appliance::stopCommands(),
      appliance::patchCommands(),
      transform::commands(),
      appliance::updateCommands(),
      vaults::commands(),
      smoketest::commands(),
  };
  for (const cli::CommandSpec& group : groups) root.Add(group);
  return app;
}

}  // namespace commands
