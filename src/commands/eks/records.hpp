#pragma once
// The records the EKS commands read, each with its members for
// core/json_record.
#include <optional>
#include <string>
#include <vector>

#include "base/json_record.hpp"
#include "base/time_format.hpp"

namespace eks {

struct EKSBlueprint {
  std::optional<std::vector<std::string>> resourcesCreated;  // nullopt: absent or null
  std::string _id;
  std::string name;
  std::string env;
  std::string status;
  base::Timestamp timeWhenUpdated;
  std::string errorLog;
};

template <class V>
void Fields(V& v, EKSBlueprint& b) {
  v("resourcesCreated", b.resourcesCreated);
  v("_id", b._id);
  v("name", b.name);
  v("env", b.env);
  v("status", b.status);
  v("timeWhenUpdated", b.timeWhenUpdated);
  v("errorLog", b.errorLog);
}

}  // namespace eks
