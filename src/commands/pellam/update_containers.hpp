#pragma once
#include <string>

#include "cli/command.hpp"

namespace pellam {

extern const cli::CommandSpec kUpdateContainers;

// The image address with its tag replaced: a ":" after the last "/" starts
// the old tag; without one the tag is appended.
std::string ReplaceImageTag(const std::string& imageUrl, const std::string& tag);

}  // namespace pellam
