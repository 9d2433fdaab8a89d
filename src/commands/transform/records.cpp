#include "commands/transform/records.hpp"

#include "core/json_pretty.hpp"
#include "core/json_record.hpp"

namespace transform {

// Long listings: decoded as read, without a document.
TransformProfileData DecodeProfiles(const std::string& body) { return core::DecodeRecordList<TranformProfile>(body); }
TransformActions DecodeActions(const std::string& body) { return core::DecodeRecordList<TransformAction>(body); }

core::ordered_json EncodeProfile(const TranformProfile& p) { return core::EncodeRecord(p); }

core::ordered_json EncodeAction(const TransformAction& a) {
  core::ordered_json j = core::EncodeRecord(a);
  if (a.stderr_.empty()) j.erase("stderr");
  return j;
}

std::string ProfilesJson(const TransformProfileData& profiles) {
  return core::PrettyOrEmpty(core::EncodeJson(core::EncodeMember(profiles)));
}

std::string ActionsJson(const TransformActions& actions) {
  core::ordered_json list = core::ordered_json::array();
  for (const auto& a : actions) list.push_back(EncodeAction(a));
  return core::PrettyOrEmpty(core::EncodeJson(list));
}

}  // namespace transform
