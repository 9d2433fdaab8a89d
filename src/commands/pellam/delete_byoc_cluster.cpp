// `pellam deleteBYOCCluster`: removes the last registered cluster of a name.
#include "commands/pellam/delete_byoc_cluster.hpp"
#include "commands/pellam/records.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace pellam {

cli::Result deleteBYOCCluster(cli::Context& ctx) {
  const std::string name = ctx.String("clusterName");
  core::Headers session = core::RequireSession();
  BYOCClusters clusters = getClusters();
  std::string id;
  for (const auto& c : clusters.clusters) {
    if (c.name != name) continue;
    core::Err("Found\n");
    id = c._id;
  }
  core::ordered_json body;
  body["clusterId"] = id;
  const std::string payload = core::EncodeJson(body);
  core::Err(core::VisibleText("payload: " + payload + "\n"));
  core::ApplianceClient api(session);
  const core::HttpResponse response = api.Post(core::api::kDeleteByocCluster, payload);
  core::Err(core::PrettyOrEmpty(core::BodyOrAbort(response)) + "\n");
  return core::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kDeleteBYOCCluster{
    .name = "deleteBYOCCluster",
    .usage = "Delete BYOC Cluster",
    .flags = {cli::Flag::Text("clusterName", "Enter name Cluster Name")},
    .action = deleteBYOCCluster,
};

}  // namespace pellam
