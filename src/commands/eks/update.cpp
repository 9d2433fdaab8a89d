// `eks update`: has the service rebuild a blueprint from its git file.
#include "commands/eks/update.hpp"
#include "commands/eks/blueprints.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace eks {

cli::Result updateeksblueprint(cli::Context& ctx) {
  core::Headers s = core::RequireSession();
  const std::string name = ctx.String("name");
  if (name.empty()) {
    core::Err("Required input parameters not provided\n");
    core::Err("Command usage is : kvctl eks update --name \"EKS Cluster name\"\n");
    return cli::Reported();
  }
  core::ApplianceClient api(s);
  const core::HttpResponse response = api.Post(core::api::kUpdateEksBlueprints, NameBody(name), "linux");
  core::Err(core::VisibleText(core::BodyOrAbort(response) + "\n"));
  return core::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kUpdate{
    .name = "update",
    .usage = "Update EKS Blueprint",
    .flags = {cli::Flag::Text("name", "Name of the EKS blueprint")},
    .action = updateeksblueprint,
};

}  // namespace eks
