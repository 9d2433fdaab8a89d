#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

// `transform getProfiles`: the project's profiles as a table or JSON.
extern const cli::CommandSpec kGetProfiles;

}  // namespace transform
