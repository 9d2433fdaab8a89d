// `eks update`: has the service rebuild a blueprint from its git file.
#include "commands/eks/update.hpp"
#include "commands/eks/blueprints.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace eks {

cli::Result updateeksblueprint(cli::Context& ctx) {
  appliance_api::Headers s = appliance_api::RequireSession();
  const std::string name = ctx.String("name");
  if (name.empty()) {
    base::Err("Required input parameters not provided\n");
    base::Err("Command usage is : kvctl eks update --name \"EKS Cluster name\"\n");
    return cli::Reported();
  }
  appliance_api::ApplianceClient api(s);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kUpdateEksBlueprints, NameBody(name), "linux");
  base::Err(base::VisibleText(appliance_api::BodyOrAbort(response) + "\n"));
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kUpdate{
    .name = "update",
    .usage = "Update EKS Blueprint",
    .flags = {cli::Flag::Text("name", "Name of the EKS blueprint")},
    .action = updateeksblueprint,
};

}  // namespace eks
