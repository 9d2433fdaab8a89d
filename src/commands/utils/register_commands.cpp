/*
 * Gathers the login and build version commands into the utils group.
 */
#include "commands/utils/register_commands.hpp"

#include "commands/utils/build_version.hpp"
#include "commands/utils/login.hpp"

namespace utils {

cli::CommandSpec commands() { return cli::Group("utils", "kvctl utilities", {kLogin, kBuildVersion}); }

}  // namespace utils
