// `pellam deploy`: publishes a blueprint version to the GitOps repository
// of an EKS blueprint.
#include "commands/eks/blueprints.hpp"
#include "commands/pellam/deploy.hpp"
#include "commands/pellam/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace pellam {
namespace {

// Resolves and sends. A name not found is written at once, before the blank
// line every run ends with, and nothing is sent.
cli::Outcome publish(cli::Context& ctx) {
  appliance_api::Headers s = appliance_api::RequireSession();
  const std::string app = ctx.String("appBlueprintName");
  const std::string version = ctx.String("appBlueprintVersion");
  eks::BlueprintId eksId = eks::GetEksBlueprintId(ctx.String("eks"));
  if (!eksId.ok()) return cli::SayNow(cli::NotFound(base::VisibleText(eksId.error), cli::Std::Err));
  Lookup appId = GetAppBlueprintId(app);
  if (!appId.ok()) return cli::SayNow(cli::NotFound(base::VisibleText(appId.error), cli::Std::Err));
  Lookup versionId = GetAppBlueprintVersionId(appId.id, version);
  if (!versionId.ok()) return cli::SayNow(cli::NotFound(base::VisibleText(versionId.error), cli::Std::Err));

  base::ordered_json body;
  body["eksBlueprintId"] = eksId.id;
  body["applicationName"] = app;
  body["appBlueprintId"] = appId.id;
  body["appBlueprintVersionId"] = versionId.id;
  body["applicationNamespace"] = GetAppBlueprintNamespace(appId.id, app);
  body["applicationPath"] = app + "/" + version;
  appliance_api::ApplianceClient api(s);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kGitopsDeploy, base::EncodeJson(body));
  base::Err(base::PrettyOrEmpty(appliance_api::BodyOrAbort(response)));
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

}  // namespace

cli::Result Gitopspublish(cli::Context& ctx) {
  const cli::Outcome done = publish(ctx);
  base::Err("\n");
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
