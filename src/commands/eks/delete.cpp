// `eks delete`: destroys a blueprint by name.
#include "commands/eks/delete.hpp"
#include "commands/eks/blueprints.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace eks {

cli::Result deleteeksblueprint(cli::Context& ctx) {
  appliance_api::Headers s = appliance_api::RequireSession();
  appliance_api::ApplianceClient api(s);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kDeleteEksBlueprints, NameBody(ctx.String("name")), "linux");
  std::string answer = appliance_api::BodyOrAbort(response);
  base::Err(base::VisibleText(answer + "\n"));
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kDelete{
    .name = "delete",
    .usage = "delete EKS Blueprint",
    .flags = {cli::Flag::Text("name", "Name of the EKS Blueprint you want to delete")},
    .action = deleteeksblueprint,
};

}  // namespace eks
