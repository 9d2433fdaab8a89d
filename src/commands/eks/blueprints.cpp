#include "commands/eks/blueprints.hpp"

#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "appliance_api/endpoints.hpp"
#include "appliance_api/session.hpp"
#include "base/json_record.hpp"

namespace eks {

EKSBlueprints DecodeEKSBlueprints(const std::string& answer) {
  // A list of anything but records does not decode at all.
  return base::DecodeRecordList<EKSBlueprint>(answer, base::NonRecords::Refuse);
}

base::ordered_json EncodeEKSBlueprints(const EKSBlueprints& list) { return base::EncodeMember(list); }

EKSBlueprints GetEKSBlueprints() {
  appliance_api::Headers s = appliance_api::RequireSession();
  return DecodeEKSBlueprints(
      base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(s).Get(appliance_api::kGetEksBlueprints))));
}

BlueprintId GetEksBlueprintId(const std::string& name) {
  for (const auto& b : GetEKSBlueprints()) {
    if (b.name == name) return {b._id, ""};
  }
  return {"", "EKS Blueprint - " + name + " not found"};
}

std::string NameBody(const std::string& name) {
  base::ordered_json body;
  body["name"] = name;
  return base::EncodeJson(body);
}

}  // namespace eks
