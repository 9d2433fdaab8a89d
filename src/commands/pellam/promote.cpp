// `pellam promote`: promotes a blueprint version from one EKS blueprint's
// GitOps repository to another's.
#include "commands/eks/blueprints.hpp"
#include "commands/pellam/promote.hpp"
#include "commands/pellam/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace pellam {
namespace {

// The blueprint's id; a failed lookup is written and gives "".
std::string eksIdOrEmpty(const std::string& name) {
  eks::BlueprintId r = eks::GetEksBlueprintId(name);
  // Writes the miss but does not end the run, so Gitopspromote goes on to its next lookup with
  // whatever id came back.
  if (!r.ok()) base::Err(base::VisibleText(r.error + "\n"));
  return r.id;
}

}  // namespace

cli::Result Gitopspromote(cli::Context& ctx) {
  // Comes before the lookups, so a missing login ends the run before any name is resolved.
  appliance_api::Headers s = appliance_api::RequireSession();
  const std::string app = ctx.String("applicationName");
  std::string sourceId = eksIdOrEmpty(ctx.String("source"));
  std::string targetId = eksIdOrEmpty(ctx.String("target"));
  // Unlike the two EKS names, the application has to resolve: its id selects the version list
  // searched next. A miss here or in the version lookup returns before the Post, so no promotion
  // is requested.
  Lookup appId = GetAppBlueprintId(app);
  if (!appId.ok()) {
    base::Err(base::VisibleText(appId.error + "\n"));
    return cli::Reported();
  }
  Lookup versionId = GetAppBlueprintVersionId(appId.id, ctx.String("appBlueprintVersion"));
  if (!versionId.ok()) {
    base::Err(base::VisibleText(versionId.error + "\n"));
    return cli::Reported();
  }
  // An ordered object keeps members in the order they are assigned, so moving these lines changes
  // the text that is sent.
  base::ordered_json body;
  body["sourceEksBlueprintId"] = sourceId;
  body["applicationName"] = app;
  body["appBlueprintVersionId"] = versionId.id;
  body["targetEksBlueprintId"] = targetId;
  appliance_api::ApplianceClient api(s);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kGitopsPromote, base::EncodeJson(body));
  // The answer is written before Refused is consulted, so the service's own words are shown for a
  // refusal too, and cli::Reported then marks the run without a second message.
  base::Err(base::PrettyOrEmpty(appliance_api::BodyOrAbort(response)) + "\n");
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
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
