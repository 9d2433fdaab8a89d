#pragma once
// Offline discovery on the stand-in: the discovery tool it hands out and
// the result archives it has accepted.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "appliance-sim/appliance.hpp"

namespace sim {

struct OfflineUpload {
  std::string fileName;  // as named in the form part
  std::string osType;    // kvostype
  std::string project;   // wavename
  std::string userId;    // kvuserid
  size_t size = 0;
  std::string content;   // kept for archives up to 1 MiB
};

struct OfflineState {
  std::map<std::string, std::string> tools;  // kvostype -> archive bytes
  std::vector<OfflineUpload> uploads;
  std::set<std::string> refused;  // base names whose upload is refused
};

// Serves `archive` for GET of the tool with this kvostype.
void SetOfflineTool(Appliance& a, const std::string& osType, std::string archive);
// Loads tools.tar.gz (linux) and winkvtoolpy.zip (windows) from a folder;
// returns the names it could not read.
std::string LoadOfflineTools(Appliance& a, const std::string& folder);
void RefuseOfflineUpload(Appliance& a, const std::string& baseName);
std::vector<OfflineUpload> OfflineUploads(Appliance& a);

}  // namespace sim
