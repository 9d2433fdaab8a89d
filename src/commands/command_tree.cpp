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

  root.Leaf("login", "Login to korvel", utils::LoginFlags(), utils::Login);
  pellam::registerCommands(root.Group("pellam", "Pellam Operations"));
  eks::registerCommands(root.Group("eks", "kvctl eks"));
  utils::registerCommands(root.Group("utils", "kvctl utilities"));
  discover::registerCommands(root.Group("discover", "Run discover screen operations"));
  root.Group("setup", "Perform setup operations");
  root.Group("start", "Perform start operations");
  root.Group("status", "Check status");
  root.Group("stop", "Perform stop operations");
  root.Group("patch", "Perform patch operations");
  transform::registerCommands(root.Group("transform", "Transform applications"));
  root.Group("update", "To set values of parameters");
  vaults::registerCommands(root.Group("vault", "Vault Operations"));
  smoketest::registerCommands(root);
  appliance::registerCommands(root);
  return app;
}

}  // namespace commands
