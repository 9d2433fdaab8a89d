#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

std::vector<cli::Flag> getProfilesFlags();
// `transform getProfiles`: the project's profiles as a table or JSON.
cli::Result getProfiles(cli::Context& ctx);

}  // namespace transform
