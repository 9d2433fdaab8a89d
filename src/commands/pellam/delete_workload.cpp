// `pellam deleteWorkload`: force-deletes every workload of a blueprint in
// one environment.
#include "commands/pellam/actions.hpp"
#include "commands/pellam/records.hpp"
#include "core/appliance_client.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"

namespace pellam {

std::vector<cli::Flag> deleteWorkloadFlags() {
  return {cli::Flag::Text("blueprintName", "Enter name of Blueprint"),
          cli::Flag::Text("environment", "Environment - qa, development, stage, prod")};
}

cli::Result deleteWorkload(cli::Context& ctx) {
  const std::string environment = ctx.String("environment");
  std::string appId = lastApplicationId(getBlueprintApplications(), ctx.String("blueprintName"));
  for (const auto& w : getWorkloadList(appId).list) {
    if (w.environment != environment) continue;
    core::Headers session = core::RequireSession();
    core::ApplianceClient(session).GetRequest(core::FillSegments<core::api::kDeleteWorkload>({{"workload_id", w._id}}));
  }
  return cli::Ok();
}

}  // namespace pellam
