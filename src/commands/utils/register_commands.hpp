#pragma once
#include "cli/command.hpp"

namespace utils {

// `utils login`, `utils buildVersionKV`.
void registerCommands(cli::Command& utils);

}  // namespace utils
