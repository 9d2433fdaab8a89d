#pragma once
// The vault records image creation needs: buildboxes of an operating
// system, container registries and the details of one of each. Lists that
// do not decode are empty.
#include <string>

#include "commands/transform/records.hpp"

namespace transform {

BuildBoxVaults getBuildBoxes(const std::string& osType);
ContainerRegistryVaults getRegistries();
ContainerRegistry getRegistryDetails(const std::string& vaultId);
// Fills `out` from the vault's answer; returns the decoding error, empty on
// success (an answer that is not JSON, or has a member of another type).
std::string getBuildBoxDetails(const std::string& vaultId, RCVbuildBoxDetails& out);
std::string DecodeBuildBoxDetails(const std::string& answer, RCVbuildBoxDetails& out);

}  // namespace transform
