// `eks delete`: destroys a blueprint by name.
#include "commands/eks/delete.hpp"
#include "commands/eks/blueprints.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace eks {

cli::Result deleteeksblueprint(cli::Context& ctx) {
  core::Headers s = core::RequireSession();
  core::ApplianceClient api(s);
  const core::HttpResponse response = api.Post(core::api::kDeleteEksBlueprints, NameBody(ctx.String("name")), "linux");
  std::string answer = core::BodyOrAbort(response);
  core::Err(core::VisibleText(answer + "\n"));
  return core::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kDelete{
    .name = "delete",
    .usage = "delete EKS Blueprint",
    .flags = {cli::Flag::Text("name", "Name of the EKS Blueprint you want to delete")},
    .action = deleteeksblueprint,
};

}  // namespace eks
