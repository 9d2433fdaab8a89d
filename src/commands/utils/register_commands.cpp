#include "commands/utils/register_commands.hpp"

#include "commands/utils/build_version.hpp"
#include "commands/utils/login.hpp"

namespace utils {

void registerCommands(cli::Command& group) {
  group.Leaf("login", "Login to korvel", LoginFlags(), Login);
  group.Leaf("buildVersionKV", "Build Version of korvel", {}, buidVersionKV);
}

}  // namespace utils
