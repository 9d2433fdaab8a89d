#pragma once
// The vault records image creation needs: buildboxes of an operating
// system, container registries and the details of one of each. Lists that
// do not decode are empty.
#include <cstdint>
#include <string>

#include "commands/vaults/lookups.hpp"
#include "core/time_format.hpp"

namespace transform {

struct BuildBoxVault {
  std::string prerequisitesCheckStatus;
  std::string discriminator;
  std::string _id;
  std::string name;
  std::string type;
  core::Timestamp prerequisitesCheckTime;
};
using BuildBoxVaults = vaults::VaultPage<BuildBoxVault>;

struct ContainerRegistryVault {
  std::string discriminator;
  std::string _id;
  std::string name;
  std::string type;
};
using ContainerRegistryVaults = vaults::VaultPage<ContainerRegistryVault>;

struct RCVbuildBoxDetails {
  std::string _id;
  std::string buildBoxUsername;
  std::string host;
  int64_t port = 0;
  std::string vaultId;
  std::string osType;
};

struct ContainerRegistry {
  std::string discriminator;
  std::string _id;
  std::string registryType;
  std::string server;
  std::string vaultId;
  std::string name;
  std::string type;
  std::string userId;
  core::Timestamp createdAt, updatedAt;
  int64_t v = 0;  // "__v"
};

BuildBoxVaults getBuildBoxes(const std::string& osType);
ContainerRegistryVaults getRegistries();
ContainerRegistry getRegistryDetails(const std::string& vaultId);
// Fills `out` from the vault's answer; returns the decoding error, empty on
// success (an answer that is not JSON, or has a member of another type).
std::string getBuildBoxDetails(const std::string& vaultId, RCVbuildBoxDetails& out);
std::string DecodeBuildBoxDetails(const std::string& answer, RCVbuildBoxDetails& out);

}  // namespace transform
