// `eks delete`: destroys a blueprint by name.
#include "commands/eks/delete.hpp"
#include "commands/eks/blueprints.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"

namespace eks {

cli::Result deleteeksblueprint(cli::Context& ctx) {
  core::Headers s = core::RequireSession();
  std::string answer =
      core::PostRequestRaw(s.server + core::Endpoint("DELETE_EKS_BLUEPRINTS"), NameBody(ctx.String("name")), s.token);
  core::Err(answer + "\n");
  return cli::Ok();
}

extern const cli::CommandSpec kDelete{
    .name = "delete",
    .usage = "delete EKS Blueprint",
    .flags = {cli::Flag::Text("name", "Name of the EKS Blueprint you want to delete")},
    .action = deleteeksblueprint,
};

}  // namespace eks
