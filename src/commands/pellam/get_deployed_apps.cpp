// `pellam getDeployedApps`: the applications published to an EKS
// blueprint's GitOps repository.
#include "commands/eks/blueprints.hpp"
#include "commands/pellam/get_deployed_apps.hpp"
#include "commands/pellam/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/json_pretty.hpp"
#include "base/json_record.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"
#include "base/table.hpp"
#include "base/time_format.hpp"

namespace pellam {

namespace {

// A long listing: decoded as read, without a document.
std::vector<GitOpsCommit> decodeCommits(const std::string& answer) {
  // A list of anything but records does not decode at all.
  return base::DecodeRecordList<GitOpsCommit>(answer, base::NonRecords::Refuse);
}

}  // namespace

cli::Result Getgitopscommits(cli::Context& ctx) {
  const std::string eksName = ctx.String("eks");
  if (eksName.empty()) {
    base::Err("Required input parameters not provided\n");
    base::Err("Command usage is : kvctl pellam deploy --eks \"EKS Cluster name\"\n");
    return cli::Reported();
  }
  appliance_api::Headers s = appliance_api::RequireSession();
  eks::BlueprintId id = eks::GetEksBlueprintId(eksName);
  // An unknown cluster is said and the listing still asked for, as ever; the run reports the miss.
  const cli::Outcome done =
      id.ok() ? cli::Ok() : cli::SayNow(cli::NotFound(base::VisibleText(id.error + "\n"), cli::Std::Err));
  // One blank after the colon, as the service's own clients send it.
  const std::string body = "{\"eksBlueprintId\": " + base::EncodeJson(base::ordered_json(id.id)) + "}";
  const appliance_api::HttpResponse response =
      appliance_api::ApplianceClient(s).Send({.path = appliance_api::kGetGitopsCommits, .body = body});
  auto commits = decodeCommits(appliance_api::ReportMalformedGet(response) ? "" : appliance_api::BodyOrAbort(response));
  if (ctx.String("output") == "json") {
    base::Out(base::PrettyOrEmpty(base::EncodeJson(base::EncodeMember(commits))));
    return done;
  }
  base::Err(base::VisibleText("Following are the applications deployed to EKS cluster " + eksName +
                              " Cluster Id: " + id.id + "\n"));
  std::vector<std::vector<std::string>> rows;
  for (const auto& c : commits) {
    rows.push_back({c._id, c.applicationName, c.applicationPath, c.applicationNamespace,
                    base::FormatDateTimeZone(c.timeWhenUpdated)});
  }
  base::Out(base::RenderTable({"ID", "Application Name", "Application Path", "Application Namespace", "Updated Time"},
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
