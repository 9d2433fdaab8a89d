#pragma once
// EKS blueprints as the cloud-infrastructure service lists them, and the
// name lookup the GitOps commands use.
#include <string>
#include <vector>

#include "commands/eks/records.hpp"
#include "base/json_util.hpp"

namespace eks {

using EKSBlueprints = std::vector<EKSBlueprint>;

// Anything but a JSON list gives an empty list.
EKSBlueprints DecodeEKSBlueprints(const std::string& answer);
base::ordered_json EncodeEKSBlueprints(const EKSBlueprints& list);

// Reads the session (fatal "Not Logged in" when missing) and lists.
EKSBlueprints GetEKSBlueprints();

struct BlueprintId {
  std::string id;
  std::string error;
  bool ok() const { return error.empty(); }
};
// The first blueprint named exactly `name`, or "EKS Blueprint - <name> not found".
BlueprintId GetEksBlueprintId(const std::string& name);

// {"name": <name>} as compact JSON: the body of update, destroy and output.
std::string NameBody(const std::string& name);

}  // namespace eks
