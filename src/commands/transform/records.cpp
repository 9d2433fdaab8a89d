#include "commands/transform/records.hpp"

#include "base/json_pretty.hpp"
#include "base/json_record.hpp"

namespace transform {

// Long listings: decoded as read, without a document.
TransformProfileData DecodeProfiles(const std::string& body) { return base::DecodeRecordList<TranformProfile>(body); }
TransformActions DecodeActions(const std::string& body) { return base::DecodeRecordList<TransformAction>(body); }

base::ordered_json EncodeProfile(const TranformProfile& p) { return base::EncodeRecord(p); }

base::ordered_json EncodeAction(const TransformAction& a) {
  base::ordered_json j = base::EncodeRecord(a);
  if (a.stderr_.empty()) j.erase("stderr");
  return j;
}

std::string ProfilesJson(const TransformProfileData& profiles) {
  return base::PrettyOrEmpty(base::EncodeJson(base::EncodeMember(profiles)));
}

std::string ActionsJson(const TransformActions& actions) {
  base::ordered_json list = base::ordered_json::array();
  for (const auto& a : actions) list.push_back(EncodeAction(a));
  return base::PrettyOrEmpty(base::EncodeJson(list));
}

}  // namespace transform
