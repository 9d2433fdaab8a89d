/*
 * Wraps each appliance command spec in a group named after its verb, so that `setup appliance`
 * reaches kSetupAppliance. The specs are globals of other source files, so call these functions
 * only once static initialisation is over; earlier, a spec might not be constructed yet.
 */
#include "commands/appliance/register_commands.hpp"

#include "commands/appliance/patch.hpp"
#include "commands/appliance/setup.hpp"
#include "commands/appliance/start_stop_status.hpp"
#include "commands/appliance/update_config.hpp"

namespace appliance {

cli::CommandSpec setupCommands() { return cli::Group("setup", "Perform setup operations", {kSetupAppliance}); }
cli::CommandSpec startCommands() { return cli::Group("start", "Perform start operations", {kStartAppliance}); }
cli::CommandSpec statusCommands() { return cli::Group("status", "Check status", {kStatusAppliance}); }
cli::CommandSpec stopCommands() { return cli::Group("stop", "Perform stop operations", {kStopAppliance}); }
cli::CommandSpec patchCommands() { return cli::Group("patch", "Perform patch operations", {kPatchAppliance}); }
cli::CommandSpec updateCommands() { return cli::Group("update", "To set values of parameters", {kUpdateConfig}); }

}  // namespace appliance
