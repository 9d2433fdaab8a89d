/*
 * Gathers the eks subcommands into one group; their specs are globals defined elsewhere, so call
 * it only after static initialisation has finished.
 */
#include "commands/eks/register_commands.hpp"

#include "commands/eks/about.hpp"
#include "commands/eks/create.hpp"
#include "commands/eks/delete.hpp"
#include "commands/eks/get.hpp"
#include "commands/eks/output.hpp"
#include "commands/eks/update.hpp"

namespace eks {

cli::CommandSpec commands() {
  return cli::Group("eks", "kvctl eks", {kGet, kDelete, kCreate, kUpdate, kAbout, kOutput});
}

}  // namespace eks
