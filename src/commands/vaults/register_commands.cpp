/*
 * Assembles the `vault` command tree from specs defined elsewhere, with validate as a nested
 * group.
 */
#include "commands/vaults/register_commands.hpp"

#include "commands/vaults/create.hpp"
#include "commands/vaults/delete.hpp"
#include "commands/vaults/list.hpp"
#include "commands/vaults/validate_buildbox.hpp"

namespace vaults {

// Reads constants defined in other source files, so call it only after static initialisation, from
// main onwards.
cli::CommandSpec commands() {
  return cli::Group("vault", "Vault Operations",
                    {
                        createCommands(),
                        kList,
                        kDelete,
                        cli::Group("validate", "validate the buildbox vault", {kValidateBuildbox}),
                    });
}

}  // namespace vaults
