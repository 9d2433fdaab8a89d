#include "commands/discover/register_commands.hpp"

namespace discover {

void registerCommands(cli::Command& discover) {
  discover.Group("add", "Perform add operations");
  discover.Group("delete", "delete a node or project");
  discover.Group("check", "check the connection to the linux node");
  discover.Group("start-discover", "run the discovery");
  discover.Group("get", "get the list");
  discover.Group("xray", "xray operations");
}

}  // namespace discover
