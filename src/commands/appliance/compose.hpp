#pragma once
#include <string>
#include <vector>

namespace appliance {

// "docker compose", "docker-compose", or "error" when neither answers;
// prints which one it found and its version, or why none.
std::string checkDockerCompose();

// The argument list that runs `compose` (as returned above) with `args`.
std::vector<std::string> composeCommand(const std::string& compose, const std::vector<std::string>& args);

}  // namespace appliance
