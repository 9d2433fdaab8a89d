// `pellam downloadHelmChart`: the chart of a blueprint version, saved as
// helmchart.tar.gz in the working directory exactly as the service sends it.
#include "commands/pellam/download_helm_chart.hpp"
#include "commands/pellam/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "base/files.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace pellam {

cli::Result downloadHelmChart(cli::Context& ctx) {
  std::string appId = lastApplicationId(getBlueprintApplications(), ctx.String("blueprintName"));
  base::Err(base::VisibleText("App Id   " + appId + "\n"));
  std::string versionId = lastVersionId(GetBlueprintVersions(appId), ctx.String("blueprintVersion"));
  base::Err(base::VisibleText("Blueprint Version Id  " + versionId + "\n"));
  appliance_api::Headers session = appliance_api::RequireSession();
  const appliance_api::ApplianceClient api(session);
  const appliance_api::Path path =
      appliance_api::FillSegments<appliance_api::kDownloadHelmChart>({{"applicationId", appId}, {"bluePrintId", versionId}});
  base::Err(api.Url(path) + "\n");
  // Streamed to disk; the name holds a chart only once all of it arrived.
  base::AtomicFile chart("helmchart.tar.gz", 0666, true);
  if (!chart.Error().empty()) return cli::Fail(chart.Error());
  const appliance_api::HttpResponse response = api.SendToFile(
      {.method = "POST", .path = path, .body = "", .timeouts = appliance_api::timeouts::kLong, .osType = "linux"}, chart);
  if (!chart.Error().empty()) appliance_api::AbortTransport(chart.Error());
  appliance_api::BodyOrAbort(response);
  // A chart that cannot be saved must not pass for a download.
  if (std::string err = chart.Commit(); !err.empty()) return cli::Fail(err);
  return cli::Ok();
}

extern const cli::CommandSpec kDownloadHelmChart{
    .name = "downloadHelmChart",
    .usage = "Download Helm Chart",
    .flags = {cli::Flag::Text("blueprintName", "Enter name of Blueprint"),
              cli::Flag::Text("blueprintVersion", "Blueprint version")},
    .action = downloadHelmChart,
};

}  // namespace pellam
