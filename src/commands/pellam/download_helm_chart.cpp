// `pellam downloadHelmChart`: the chart of a blueprint version, saved as
// helmchart.tar.gz in the working directory exactly as the service sends it.
#include "commands/pellam/download_helm_chart.hpp"
#include "commands/pellam/records.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/files.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace pellam {

cli::Result downloadHelmChart(cli::Context& ctx) {
  std::string appId = lastApplicationId(getBlueprintApplications(), ctx.String("blueprintName"));
  core::Err(core::VisibleText("App Id   " + appId + "\n"));
  std::string versionId = lastVersionId(GetBlueprintVersions(appId), ctx.String("blueprintVersion"));
  core::Err(core::VisibleText("Blueprint Version Id  " + versionId + "\n"));
  core::Headers session = core::RequireSession();
  const core::ApplianceClient api(session);
  const core::Path path =
      core::FillSegments<core::api::kDownloadHelmChart>({{"applicationId", appId}, {"bluePrintId", versionId}});
  core::Err(api.Url(path) + "\n");
  // Streamed to disk; the name holds a chart only once all of it arrived.
  core::AtomicFile chart("helmchart.tar.gz", 0666, true);
  if (!chart.Error().empty()) return cli::Fail(chart.Error());
  const core::HttpResponse response = api.SendToFile(
      {.method = "POST", .path = path, .body = "", .timeouts = core::timeouts::kLong, .osType = "linux"}, chart);
  if (!chart.Error().empty()) core::AbortTransport(chart.Error());
  core::BodyOrAbort(response);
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
