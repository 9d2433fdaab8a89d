// `pellam deleteWorkload`: force-deletes every workload of a blueprint in
// one environment.
#include "commands/pellam/delete_workload.hpp"
#include "commands/pellam/records.hpp"
#include "core/appliance_client.hpp"
#include "core/session.hpp"

namespace pellam {

cli::Result deleteWorkload(cli::Context& ctx) {
  const std::string environment = ctx.String("environment");
  std::string appId = lastApplicationId(getBlueprintApplications(), ctx.String("blueprintName"));
  for (const auto& w : getWorkloadList(appId).list) {
    if (w.environment != environment) continue;
    core::Headers session = core::RequireSession();
    const core::ApplianceClient api(session);
    const core::Path path = core::FillSegments<core::api::kDeleteWorkload>({{"workload_id", w._id}});
    const core::HttpResponse response = api.Get(path);
    if (core::ReportMalformedGet(response)) continue;
    core::PrintReindentedOrKeepCompose(response.status, core::BodyOrAbort(response), api.Url(path));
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
