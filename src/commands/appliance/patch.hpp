#pragma once
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace appliance {

extern const cli::CommandSpec kPatchAppliance;

// Image references (second field) of the bundle's lines that occur nowhere
// in the installed file as whole lines and hold the registry account.
std::vector<std::string> changedImages(const std::string& bundle, const std::string& installed,
                                       const std::string& account);

// Sets the tag of every `image: <name>:` line of `content`; false when no
// line names that image.
bool applyImageTag(std::string& content, const std::string& name, const std::string& tag);

// Local time as 2024_03_07-14-05-09, the suffix of a compose backup.
std::string backupSuffix();

}  // namespace appliance
