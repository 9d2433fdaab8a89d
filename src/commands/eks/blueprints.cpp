#include "commands/eks/blueprints.hpp"

#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/endpoints.hpp"
#include "core/session.hpp"
#include "core/json_record.hpp"

namespace eks {

EKSBlueprints DecodeEKSBlueprints(const std::string& answer) {
  // A list of anything but records does not decode at all.
  return core::DecodeRecordList<EKSBlueprint>(answer, core::NonRecords::Refuse);
}

core::ordered_json EncodeEKSBlueprints(const EKSBlueprints& list) { return core::EncodeMember(list); }

EKSBlueprints GetEKSBlueprints() {
  core::Headers s = core::RequireSession();
  return DecodeEKSBlueprints(
      core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(s).Get(core::api::kGetEksBlueprints))));
}

BlueprintId GetEksBlueprintId(const std::string& name) {
  for (const auto& b : GetEKSBlueprints()) {
    if (b.name == name) return {b._id, ""};
  }
  return {"", "EKS Blueprint - " + name + " not found"};
}

std::string NameBody(const std::string& name) {
  core::ordered_json body;
  body["name"] = name;
  return core::EncodeJson(body);
}

}  // namespace eks
