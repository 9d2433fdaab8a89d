// `pellam startApplicationDeployment`: a new workload of a blueprint
// version on a registered cluster. Names that match nothing go as empty ids
// and the service answers for them.
#include "commands/pellam/start_application_deployment.hpp"
#include "commands/pellam/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace pellam {

cli::Result startApplicationDeployment(cli::Context& ctx) {
  const std::string blueprint = ctx.String("blueprintName");
  const std::string version = ctx.String("blueprintVersion");
  const std::string cluster = ctx.String("clusterName");
  const std::string nameSpace = ctx.String("clusterNamespace");

  // The order matters: the application's id selects the version list, and the version's id is what
  // the request calls bluePrintId. The cluster lookup depends on neither. Where a name occurs
  // twice, the later entry in the service's list is taken.
  std::string appId = lastApplicationId(getBlueprintApplications(), blueprint);
  std::string blueprintId = lastVersionId(GetBlueprintVersions(appId), version);
  std::string clusterId = lastClusterId(getClusters(), cluster);
  // The three fetches above read the session themselves, so a missing login already ends the run
  // at the first of them; this copy serves the Post.
  appliance_api::Headers session = appliance_api::RequireSession();

  base::ordered_json body;
  body["bluePrintId"] = blueprintId;
  body["clusterId"] = clusterId;
  body["environment"] = ctx.String("environment");
  // The nested braces build an object from name and value pairs. The two lists are spelled as
  // array() so that they are sent as [] and not as null.
  body["blueprintUpdates"] = {{"k8sdeployments", base::ordered_json::array()},
                              {"nameSpace", nameSpace},
                              {"restartdeployments", base::ordered_json::array()},
                              {"ingressClassName", ctx.String("ingressName")}};
  body["applicationId"] = appId;
  body["blueprintname"] = blueprint;
  body["blueprintversion"] = version;
  body["byocclustername"] = cluster;
  // The blueprint's name goes out twice, as blueprintname and appname; the workload's own name is
  // the "name" member, taken from the deploymentName flag.
  body["appname"] = blueprint;
  // The same namespace is also inside blueprintUpdates, so a change to how it is chosen has to
  // reach both places.
  body["nameSpace"] = nameSpace;
  body["name"] = ctx.String("deploymentName");
  // Fixed, since no flag of this command sets it.
  body["isNewNameSpaceCreated"] = false;

  appliance_api::ApplianceClient api(session);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kStartAppDeployments, base::EncodeJson(body));
  std::string answer = base::PrettyOrEmpty(appliance_api::BodyOrAbort(response));
  base::Err(base::VisibleText(answer + "\n"));
  // The answer has been written by now whichever way this goes; a refusal changes just the result
  // of the run.
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kStartApplicationDeployment{
    .name = "startApplicationDeployment",
    .usage = "Create Workload / Application Deployment",
    .flags = {cli::Flag::Text("blueprintName", "Enter name of Blueprint"),
              cli::Flag::Text("blueprintVersion", "Blueprint version"),
              cli::Flag::Text("deploymentName", "Workload Name"),
              cli::Flag::Text("clusterName", "Cluster name"),
              cli::Flag::Text("environment", "Environment - qa, development, stage, prod"),
              cli::Flag::Text("clusterNamespace", "Namespace to use within the cluster"),
              cli::Flag::Text("ingressName", "Ingress to use within the cluster")},
    .action = startApplicationDeployment,
};

}  // namespace pellam
