#pragma once
#include "cli/command.hpp"

namespace utils {

// `utils login`, `utils buildVersionKV`.
cli::CommandSpec commands();

}  // namespace utils
