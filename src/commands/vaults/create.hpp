#pragma once
#include "cli/command.hpp"
#include "base/json_util.hpp"

namespace vaults {

// `vault create` with its fourteen kinds, in the order help shows them.
cli::CommandSpec createCommands();

// Shared by every kind: the usage message when no vault name was given.
// Returns false (after printing it) when the name is empty.
bool haveVaultName(const std::string& name);

// The creation record every kind sends: name, type, then the kind's members.
std::string encodeVaultRecord(const std::string& name, const std::string& type, base::ordered_json payload);

// `vault create buildbox`.
std::vector<cli::Flag> buildboxFlags();
cli::Result vaultBuildbox(cli::Context& ctx);

}  // namespace vaults
