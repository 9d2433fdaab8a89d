#include "commands/vaults/register_commands.hpp"

namespace vaults {

void registerCommands(cli::Command& vault) {
  vault.Group("create", "add a new vault");
  vault.Group("validate", "validate the buildbox vault");
}

}  // namespace vaults
