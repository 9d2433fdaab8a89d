#include "commands/eks/blueprints.hpp"

#include "core/appliance_client.hpp"
#include "core/endpoints.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"

namespace eks {

EKSBlueprints DecodeEKSBlueprints(const std::string& answer) {
  EKSBlueprints out;
  core::json list = core::ParseJson(answer);
  if (!list.is_array()) return out;
  // A list of anything but records does not decode at all.
  for (const auto& e : list) {
    if (!e.is_object()) return out;
  }
  for (const auto& e : list) {
    EKSBlueprint b;
    if (auto it = e.find("resourcesCreated"); it != e.end() && it->is_array()) {
      b.resourcesCreated.emplace();
      for (const auto& r : *it) b.resourcesCreated->push_back(r.is_string() ? r.get<std::string>() : "");
    }
    core::Read(e, "_id", b._id);
    core::Read(e, "name", b.name);
    core::Read(e, "env", b.env);
    core::Read(e, "status", b.status);
    if (auto t = core::ParseRFC3339(core::GetString(e, "timeWhenUpdated"))) b.timeWhenUpdated = *t;
    core::Read(e, "errorLog", b.errorLog);
    out.push_back(std::move(b));
  }
  return out;
}

core::ordered_json EncodeEKSBlueprints(const EKSBlueprints& list) {
  core::ordered_json out = core::ordered_json::array();
  for (const auto& b : list) {
    core::ordered_json j;
    j["resourcesCreated"] = b.resourcesCreated ? core::ordered_json(*b.resourcesCreated) : core::ordered_json(nullptr);
    j["_id"] = b._id;
    j["name"] = b.name;
    j["env"] = b.env;
    j["status"] = b.status;
    j["timeWhenUpdated"] = core::FormatRFC3339(b.timeWhenUpdated);
    j["errorLog"] = b.errorLog;
    out.push_back(std::move(j));
  }
  return out;
}

EKSBlueprints GetEKSBlueprints() {
  core::Headers s = core::RequireSession();
  return DecodeEKSBlueprints(core::ApplianceClient(s).GetList(core::api::kGetEksBlueprints));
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
