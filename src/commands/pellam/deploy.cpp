// `pellam deploy`: publishes a blueprint version to the GitOps repository
// of an EKS blueprint.
#include "commands/eks/blueprints.hpp"
#include "commands/pellam/deploy.hpp"
#include "commands/pellam/records.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace pellam {
namespace {

// Resolves and sends. A name not found is written at once, before the blank
// line every run ends with, and nothing is sent.
cli::Outcome publish(cli::Context& ctx) {
  core::Headers s = core::RequireSession();
  const std::string app = ctx.String("appBlueprintName");
  const std::string version = ctx.String("appBlueprintVersion");
  eks::BlueprintId eksId = eks::GetEksBlueprintId(ctx.String("eks"));
  if (!eksId.ok()) return cli::SayNow(cli::NotFound(core::VisibleText(eksId.error), cli::Std::Err));
  Lookup appId = GetAppBlueprintId(app);
  if (!appId.ok()) return cli::SayNow(cli::NotFound(core::VisibleText(appId.error), cli::Std::Err));
  Lookup versionId = GetAppBlueprintVersionId(appId.id, version);
  if (!versionId.ok()) return cli::SayNow(cli::NotFound(core::VisibleText(versionId.error), cli::Std::Err));

  core::ordered_json body;
  body["eksBlueprintId"] = eksId.id;
  body["applicationName"] = app;
  body["appBlueprintId"] = appId.id;
  body["appBlueprintVersionId"] = versionId.id;
  body["applicationNamespace"] = GetAppBlueprintNamespace(appId.id, app);
  body["applicationPath"] = app + "/" + version;
  core::ApplianceClient api(s);
  const core::HttpResponse response = api.Post(core::api::kGitopsDeploy, core::EncodeJson(body));
  core::Err(core::PrettyOrEmpty(core::BodyOrAbort(response)));
  return core::Refused(response) ? cli::Reported() : cli::Ok();
}

}  // namespace

cli::Result Gitopspublish(cli::Context& ctx) {
  const cli::Outcome done = publish(ctx);
  core::Err("\n");
  return done;
}

extern const cli::CommandSpec kDeploy{
    .name = "deploy",
    .usage = "kvctl gitops publish",
    .flags = {cli::Flag::Text("eks", "EKS Blueprint Name"),
              cli::Flag::Text("appBlueprintName", "Application Blueprint Name"),
              cli::Flag::Text("appBlueprintVersion", "Application Blueprint Version")},
    .action = Gitopspublish,
};

}  // namespace pellam
