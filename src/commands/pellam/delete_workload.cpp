// `pellam deleteWorkload`: force-deletes every workload of a blueprint in
// one environment.
#include "commands/pellam/delete_workload.hpp"
#include "commands/pellam/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "appliance_api/session.hpp"

namespace pellam {

cli::Result deleteWorkload(cli::Context& ctx) {
  const std::string environment = ctx.String("environment");
  std::string appId = lastApplicationId(getBlueprintApplications(), ctx.String("blueprintName"));
  for (const auto& w : getWorkloadList(appId).list) {
    if (w.environment != environment) continue;
    appliance_api::Headers session = appliance_api::RequireSession();
    const appliance_api::ApplianceClient api(session);
    const appliance_api::Path path = appliance_api::FillSegments<appliance_api::kDeleteWorkload>({{"workload_id", w._id}});
    const appliance_api::HttpResponse response = api.Get(path);
    if (appliance_api::ReportMalformedGet(response)) continue;
    appliance_api::PrintReindentedOrKeepCompose(response.status, appliance_api::BodyOrAbort(response), api.Url(path));
  }
  return cli::Ok();
}

extern const cli::CommandSpec kDeleteWorkload{
    .name = "deleteWorkload",
    .usage = "Delete Workload",
    .flags = {cli::Flag::Text("blueprintName", "Enter name of Blueprint"),
              cli::Flag::Text("environment", "Environment - qa, development, stage, prod")},
    .action = deleteWorkload,
};

}  // namespace pellam
