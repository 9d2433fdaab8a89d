// `pellam getDeployedApps`: the applications published to an EKS
// blueprint's GitOps repository.
#include "commands/eks/blueprints.hpp"
#include "commands/pellam/get_deployed_apps.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/json_pretty.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"
#include "core/table.hpp"
#include "core/time_format.hpp"

namespace pellam {
namespace {

struct GitOpsCommit {
  std::string _id, userId, eksBlueprintId, applicationName, appBlueprintId, appBlueprintVersionId, applicationPath,
      applicationNamespace;
  core::Timestamp timeWhenUpdated;
  int64_t __v = 0;
};

std::vector<GitOpsCommit> decodeCommits(const std::string& answer) {
  std::vector<GitOpsCommit> out;
  core::json list = core::ParseJson(answer);
  if (!list.is_array()) return out;
  // A list of anything but records does not decode at all.
  for (const auto& e : list) {
    if (!e.is_object()) return out;
  }
  for (const auto& e : list) {
    GitOpsCommit c;
    core::Read(e, "_id", c._id);
    core::Read(e, "userId", c.userId);
    core::Read(e, "eksBlueprintId", c.eksBlueprintId);
    core::Read(e, "applicationName", c.applicationName);
    core::Read(e, "appBlueprintId", c.appBlueprintId);
    core::Read(e, "appBlueprintVersionId", c.appBlueprintVersionId);
    core::Read(e, "applicationPath", c.applicationPath);
    core::Read(e, "applicationNamespace", c.applicationNamespace);
    if (auto t = core::ParseRFC3339(core::GetString(e, "timeWhenUpdated"))) c.timeWhenUpdated = *t;
    core::Read(e, "__v", c.__v);
    out.push_back(std::move(c));
  }
  return out;
}

core::ordered_json encodeCommits(const std::vector<GitOpsCommit>& list) {
  core::ordered_json out = core::ordered_json::array();
  for (const auto& c : list) {
    core::ordered_json j;
    j["_id"] = c._id;
    j["userId"] = c.userId;
    j["eksBlueprintId"] = c.eksBlueprintId;
    j["applicationName"] = c.applicationName;
    j["appBlueprintId"] = c.appBlueprintId;
    j["appBlueprintVersionId"] = c.appBlueprintVersionId;
    j["applicationPath"] = c.applicationPath;
    j["applicationNamespace"] = c.applicationNamespace;
    j["timeWhenUpdated"] = core::FormatRFC3339(c.timeWhenUpdated);
    j["__v"] = c.__v;
    out.push_back(std::move(j));
  }
  return out;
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
  if (!id.ok()) core::Err(id.error + "\n");
  // An unknown cluster is said and the listing still asked for, as ever; the run reports the miss.
  const cli::Outcome done = id.ok() ? cli::Ok() : cli::Reported();
  // One blank after the colon, as the service's own clients send it.
  const std::string body = "{\"eksBlueprintId\": " + core::EncodeJson(core::ordered_json(id.id)) + "}";
  auto commits = decodeCommits(core::ApplianceClient(s).GetRequestWithBody(core::api::kGetGitopsCommits, body));
  if (ctx.String("output") == "json") {
    core::Out(core::PrettyOrEmpty(core::EncodeJson(encodeCommits(commits))));
    return done;
  }
  core::Err("Following are the applications deployed to EKS cluster " + eksName + " Cluster Id: " + id.id + "\n");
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
