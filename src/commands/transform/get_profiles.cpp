#include "commands/transform/get_profiles.hpp"

#include "commands/transform/lookups.hpp"
#include "base/console.hpp"
#include "base/table.hpp"

namespace transform {

cli::Result getProfiles(cli::Context& ctx) {
  TransformProfileData profiles = getProfilesFromWave(stripQuotes(ctx.String("project")));
  if (ctx.String("output") == "json") {
    base::Out(ProfilesJson(profiles));
    return cli::Ok();
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& p : profiles) {
    std::string service;
    if (!p.nodeProcessesMaps.empty() && !p.nodeProcessesMaps.front().processes.empty()) {
      service = p.nodeProcessesMaps.front().processes.front().serviceName;
    }
    rows.push_back({p._id, p.additionalData.buildBoxType, p.name, service});
  }
  base::Out(base::RenderTable({"Profile ID", "OS", "ProfileName", "ServiceName"}, rows));
  return cli::Ok();
}

extern const cli::CommandSpec kGetProfiles{
    .name = "getProfiles",
    .usage = "Get the list of Transform Profiles",
    .flags = {
        cli::Flag::Text("project", "Project Name"),
        cli::Flag::Text("output", "Output format (table or json)"),
    },
    .action = getProfiles,
};

}  // namespace transform
