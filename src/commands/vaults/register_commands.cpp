#include "commands/vaults/register_commands.hpp"

#include "commands/vaults/create.hpp"
#include "commands/vaults/delete.hpp"
#include "commands/vaults/list.hpp"
#include "commands/vaults/validate_buildbox.hpp"

namespace vaults {

void registerCommands(cli::Command& vault) {
  registerCreateCommands(vault.Group("create", "add a new vault"));
  vault.Leaf("list", "list all vaults, to get single provide the flag vaultId", listFlags(), vaultList);
  vault.Leaf("delete", "Delete vault", deleteFlags(), deleteVault);
  vault.Group("validate", "validate the buildbox vault")
      .Leaf("buildbox", "validate buildbox", validateBuildboxFlags(), validateVault);
}

}  // namespace vaults
