#include "commands/transform/get_transform_actions.hpp"

#include "commands/transform/lookups.hpp"
#include "base/console.hpp"
#include "base/table.hpp"

namespace transform {

cli::Result getTransformActions(cli::Context& ctx) {
  std::string id = ctx.String("profileId");
  if (id.empty() && !ctx.String("profileName").empty()) {
    std::string name = stripQuotes(ctx.String("profileName"));
    const TransformProfileData profiles = getProfilesFromWave(stripQuotes(ctx.String("project")));
    const TranformProfile* p = FirstProfileNamed(profiles, name);
    if (p == nullptr) {
      return cli::NotFound("Profile not found: " + name + "\n", cli::Std::Err);
    }
    id = p->_id;
  }
  if (id.empty()) {
    base::Err("Required: --profileId or (--profileName + --projectName)\n");
    return cli::Reported();
  }
  TransformActions actions = getTransformActionsRaw(id);
  if (ctx.String("output") == "json") {
    base::Out(ActionsJson(actions));
    return cli::Ok();
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& a : actions) rows.push_back({a.actionId, a.message});
  base::Out(base::RenderTable({"Action ID", "Message"}, rows));
  return cli::Ok();
}

extern const cli::CommandSpec kGetTransformActions{
    .name = "getTransformActions",
    .usage = "Get the list of Transform Actions",
    .flags = {
        cli::Flag::Text("profileId", "Profile ID"),
        cli::Flag::Text("profileName", "Profile Name (use instead of profileId)"),
        cli::Flag::Text("project", "Project Name (required when using --profileName)"),
        cli::Flag::Text("output", "Output format (table or json)"),
    },
    .action = getTransformActions,
};

}  // namespace transform
