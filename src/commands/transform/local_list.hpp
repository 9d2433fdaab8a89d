#pragma once
#include <vector>

#include "cli/command.hpp"

namespace transform {

// `transform local list`: the prepared directories of a profile on this buildbox.
extern const cli::CommandSpec kLocalList;

}  // namespace transform
