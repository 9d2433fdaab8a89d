#pragma once
// What the stand-in keeps of transformation: profiles by project and the
// actions recorded for them. Tests may seed profiles directly (under
// Appliance::mutex()); profiles for discovered processes appear on their own
// the first time a project's profiles are listed.
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

struct TransformProfileRecord {
  std::string project;
  nlohmann::ordered_json profile;  // as answered; "_id" and "name" are texts
};

struct TransformActionRecord {
  std::string service;  // "linux" or "windows": the service that recorded it
  nlohmann::ordered_json action;
};

struct TransformState {
  std::vector<TransformProfileRecord> profiles;  // creation order
  std::vector<TransformActionRecord> actions;    // oldest first
  std::set<std::string> profiledProcesses;       // process ids that have a default profile
};

}  // namespace sim
