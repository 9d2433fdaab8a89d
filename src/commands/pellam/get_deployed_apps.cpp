// `pellam getDeployedApps`: the applications published to an EKS
// blueprint's GitOps repository.
#include "commands/eks/blueprints.hpp"
#include "commands/pellam/get_deployed_apps.hpp"
#include "commands/pellam/records.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/json_pretty.hpp"
#include "core/json_record.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"
#include "core/table.hpp"
#include "core/time_format.hpp"

namespace pellam {

namespace {

// A long listing: decoded as read, without a document.
std::vector<GitOpsCommit> decodeCommits(const std::string& answer) {
  // A list of anything but records does not decode at all.
  return core::DecodeRecordList<GitOpsCommit>(answer, core::NonRecords::Refuse);
}

}  // namespace

cli::Result Getgitopscommits(cli::Context& ctx) {
  const std::string eksName = ctx.String("eks");
  if (eksName.empty()) {
    core::Err("Required input parameters not provided\n");
    core::Err("Command usage is : kvctl pellam deploy --eks \"EKS Cluster name\"\n");
    return cli::Reported();
  }
  core::Headers s = core::RequireSession();
  eks::BlueprintId id = eks::GetEksBlueprintId(eksName);
  // An unknown cluster is said and the listing still asked for, as ever; the run reports the miss.
  const cli::Outcome done =
      id.ok() ? cli::Ok() : cli::SayNow(cli::NotFound(core::VisibleText(id.error + "\n"), cli::Std::Err));
  // One blank after the colon, as the service's own clients send it.
  const std::string body = "{\"eksBlueprintId\": " + core::EncodeJson(core::ordered_json(id.id)) + "}";
  const core::HttpResponse response =
      core::ApplianceClient(s).Send({.path = core::api::kGetGitopsCommits, .body = body});
  auto commits = decodeCommits(core::ReportMalformedGet(response) ? "" : core::BodyOrAbort(response));
  if (ctx.String("output") == "json") {
    core::Out(core::PrettyOrEmpty(core::EncodeJson(core::EncodeMember(commits))));
    return done;
  }
  core::Err(core::VisibleText("Following are the applications deployed to EKS cluster " + eksName +
                              " Cluster Id: " + id.id + "\n"));
  std::vector<std::vector<std::string>> rows;
  for (const auto& c : commits) {
    rows.push_back({c._id, c.applicationName, c.applicationPath, c.applicationNamespace,
                    core::FormatDateTimeZone(c.timeWhenUpdated)});
  }
  core::Out(core::RenderTable({"ID", "Application Name", "Application Path", "Application Namespace", "Updated Time"},
                              rows));
  return done;
}

extern const cli::CommandSpec kGetDeployedApps{
    .name = "getDeployedApps",
    .usage = "kvctl gitops getcommits",
    .flags = {cli::Flag::Text("eks", "eksBlueprintName"), cli::Flag::Text("output", "Output format (table or json)")},
    .action = Getgitopscommits,
};

}  // namespace pellam
