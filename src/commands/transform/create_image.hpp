#pragma once
#include <optional>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "commands/vaults/lookups.hpp"
#include "base/json_util.hpp"

namespace transform {

struct Escrow {
  std::string username;
  std::string host;
  int64_t port = 0;
  std::string vaultId;
  bool uploadToRegistry = false;
  std::string osType;
  bool deleteArtifacts = false;
  std::string prerequisitesCheckStatus;
  bool isFinal = false;
};

struct Registry {
  std::string server;
  std::string repositoryUrl;
  std::string repository;
  std::string tag;
  std::string vaultId;
  std::string type;
  std::string registryUsername;
  bool clean = false;
};

// The containerise request (the record keeps the appliance's spelling).
struct TransfromPayload {
  std::string buildBoxVaultId;
  Escrow escrow;
  std::optional<Registry> registry;
};

// Every escrow member always; registry members only when not empty or false.
base::ordered_json EncodePayload(const TransfromPayload& p);

// The user name of the password vault with this id (the last listed when
// ids repeat); empty when none has it.
std::string RegistryUserFrom(const vaults::PasswordVaults& page, const std::string& vaultId);

// "Linux" for an empty type, otherwise first letter upper, rest lower.
std::string ProfileOs(const std::string& buildBoxType);

// `transform createImage`: asks the transform service to build a profile's
// image on a named buildbox, and to push it to a named registry.
extern const cli::CommandSpec kCreateImage;

}  // namespace transform
