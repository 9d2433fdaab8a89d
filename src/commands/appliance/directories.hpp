#pragma once
#include <string>
#include <vector>

namespace appliance {

// The containers' directories below the target, parents first.
const std::vector<std::string>& applianceDirectories();

// Creates the missing ones and opens both trees to every container user;
// false (the failure printed) when a step failed.
bool createDirectories(const std::string& target);

// Moves the optional tool executables into shared/utilities; false (printed)
// when a move failed.
bool moveTools(const std::string& target);

}  // namespace appliance
