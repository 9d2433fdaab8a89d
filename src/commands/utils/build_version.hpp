#pragma once
#include "cli/command.hpp"

namespace utils {

// `utils buildVersionKV`: the appliance's service version tags.
cli::Result buidVersionKV(cli::Context& ctx);

}  // namespace utils
