#include "commands/completion_names.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>

#include "commands/vaults/lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/json_util.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/rest.hpp"
#include "appliance_api/session.hpp"

namespace commands {
namespace {

// The text member `field` of each record in the answer's list under `list`
// ("" when the answer is the list itself); other items give nothing.
std::vector<std::string> memberNames(const std::string& answer, const char* list, const char* field) {
  nlohmann::json j = base::ParseJson(answer);
  if (*list != '\0') j = j.is_object() && j.contains(list) ? j[list] : nlohmann::json();
  std::vector<std::string> out;
  if (!j.is_array()) return out;
  for (const auto& item : j) {
    if (item.is_object() && item.contains(field) && item[field].is_string()) out.push_back(item[field].get<std::string>());
  }
  return out;
}

// The listing that getGenericVaults reads, from its one request.
std::vector<std::string> vaultNames(const std::string& answer) {
  std::vector<std::string> out;
  for (const auto& v : vaults::AllVaultsFrom(answer).vaults) out.push_back(v.name);
  return out;
}

struct NameSource {
  const char* kind;
  appliance_api::Path (*path)(const std::string& project);
  std::vector<std::string> (*names)(const std::string& answer);
  bool needsProject;
};

constexpr NameSource kSources[] = {
    {"projects", [](const std::string&) { return appliance_api::Path(appliance_api::kListWaves); },
     [](const std::string& a) { return memberNames(a, "data", "name"); }, false},
    {"vaults", [](const std::string&) { return appliance_api::Path(appliance_api::kVaultGet); }, vaultNames, false},
    {"nodes", [](const std::string& p) { return appliance_api::Fill<appliance_api::kListHostsByProject>({{"projectName", p}}); },
     [](const std::string& a) { return memberNames(a, "data", "alias"); }, true},
    {"profiles", [](const std::string& p) { return appliance_api::Fill<appliance_api::kTransformProfiles>({{"wave_name", p}}); },
     [](const std::string& a) { return memberNames(a, "", "name"); }, true},
};

// A name that a shell could not offer as one word is left out.
bool offerable(const std::string& name) { return !name.empty() && !base::HasControlChars(name); }

}  // namespace

int CompleteNames(const std::vector<std::string>& args) {
  // Nothing may reach the operator's prompt but names.
  if (std::freopen("/dev/null", "w", stderr) == nullptr) return 0;
  if (args.empty()) return 0;
  const NameSource* src = nullptr;
  for (const auto& s : kSources) {
    if (args[0] == s.kind) src = &s;
  }
  const std::string project = args.size() > 1 ? args[1] : "";
  if (src == nullptr || (src->needsProject && project.empty())) return 0;
  appliance_api::ConfigRead session = appliance_api::ReadConfigJSON();
  if (!session.error.empty()) return 0;
  appliance_api::Headers h = appliance_api::DecodeHeaders(session.content);
  if (h.server.empty()) return 0;

  appliance_api::HttpResponse res =
      appliance_api::ApplianceClient(h).Send({.path = src->path(project), .timeouts = appliance_api::timeouts::kPrompt});
  if (!res.ok()) return 0;

  std::set<std::string> seen;
  std::string out;
  for (const auto& name : src->names(res.body)) {
    if (offerable(name) && seen.insert(name).second) out += name + "\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

}  // namespace commands
