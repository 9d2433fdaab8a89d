#include "commands/appliance/register_commands.hpp"

#include "commands/appliance/patch.hpp"
#include "commands/appliance/setup.hpp"
#include "commands/appliance/start_stop_status.hpp"
#include "commands/appliance/update_config.hpp"

namespace appliance {

void registerCommands(cli::Command& root) {
  root.Find("setup")->Leaf("appliance", "Setup Appliance", setupFlags(), SetupKorvel);
  root.Find("start")->Leaf("appliance", "start Korvel Enterprise", {}, startAppliance);
  root.Find("status")->Leaf("appliance", "Check status of Korvel Enterprise", {}, StatusKorvel);
  root.Find("stop")->Leaf("appliance", "stop Korvel Enterprise", {}, stopAppliance);
  root.Find("patch")->Leaf("appliance", "patch Korvel Enterprise", patchFlags(), PatchKorvel);
  root.Find("update")->Leaf("config", "Update the configuration for Korvel Enterprise Edition",
                            updateConfigFlags(), updateDBConfiguration);
}

}  // namespace appliance
