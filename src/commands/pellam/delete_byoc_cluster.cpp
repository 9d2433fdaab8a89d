// `pellam deleteBYOCCluster`: removes the last registered cluster of a name.
#include "commands/pellam/delete_byoc_cluster.hpp"
#include "commands/pellam/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace pellam {

cli::Result deleteBYOCCluster(cli::Context& ctx) {
  const std::string name = ctx.String("clusterName");
  appliance_api::Headers session = appliance_api::RequireSession();
  BYOCClusters clusters = getClusters();
  std::string id;
  for (const auto& c : clusters.clusters) {
    if (c.name != name) continue;
    base::Err("Found\n");
    id = c._id;
  }
  base::ordered_json body;
  body["clusterId"] = id;
  const std::string payload = base::EncodeJson(body);
  base::Err(base::VisibleText("payload: " + payload + "\n"));
  appliance_api::ApplianceClient api(session);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kDeleteByocCluster, payload);
  base::Err(base::PrettyOrEmpty(appliance_api::BodyOrAbort(response)) + "\n");
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kDeleteBYOCCluster{
    .name = "deleteBYOCCluster",
    .usage = "Delete BYOC Cluster",
    .flags = {cli::Flag::Text("clusterName", "Enter name Cluster Name")},
    .action = deleteBYOCCluster,
};

}  // namespace pellam
