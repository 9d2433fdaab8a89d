// `pellam promote`: promotes a blueprint version from one EKS blueprint's
// GitOps repository to another's.
#include "commands/eks/blueprints.hpp"
#include "commands/pellam/promote.hpp"
#include "commands/pellam/records.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace pellam {
namespace {

// The blueprint's id; a failed lookup is written and gives "".
std::string eksIdOrEmpty(const std::string& name) {
  eks::BlueprintId r = eks::GetEksBlueprintId(name);
  if (!r.ok()) core::Err(core::VisibleText(r.error + "\n"));
  return r.id;
}

}  // namespace

cli::Result Gitopspromote(cli::Context& ctx) {
  core::Headers s = core::RequireSession();
  const std::string app = ctx.String("applicationName");
  std::string sourceId = eksIdOrEmpty(ctx.String("source"));
  std::string targetId = eksIdOrEmpty(ctx.String("target"));
  Lookup appId = GetAppBlueprintId(app);
  if (!appId.ok()) {
    core::Err(core::VisibleText(appId.error + "\n"));
    return cli::Reported();
  }
  Lookup versionId = GetAppBlueprintVersionId(appId.id, ctx.String("appBlueprintVersion"));
  if (!versionId.ok()) {
    core::Err(core::VisibleText(versionId.error + "\n"));
    return cli::Reported();
  }
  core::ordered_json body;
  body["sourceEksBlueprintId"] = sourceId;
  body["applicationName"] = app;
  body["appBlueprintVersionId"] = versionId.id;
  body["targetEksBlueprintId"] = targetId;
  core::ApplianceClient api(s);
  const core::HttpResponse response = api.Post(core::api::kGitopsPromote, core::EncodeJson(body));
  core::Err(core::PrettyOrEmpty(core::BodyOrAbort(response)) + "\n");
  return core::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kPromote{
    .name = "promote",
    .usage = "kvctl gitops publish",
    .flags = {cli::Flag::Text("source", "Source EKS Blueprint"),
              cli::Flag::Text("applicationName", "Application Name"),
              cli::Flag::Text("target", "Target EKS Blueprint"),
              cli::Flag::Text("appBlueprintVersion", "Application Blueperint Version Name")},
    .action = Gitopspromote,
};

}  // namespace pellam
