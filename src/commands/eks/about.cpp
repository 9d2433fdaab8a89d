// `eks about`: the service's own description.
#include "commands/eks/about.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/session.hpp"

namespace eks {

cli::Result about(cli::Context&) {
  core::Headers s = core::RequireSession();
  core::Err(core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(s).Get(core::api::kAboutEksBlueprints))) +
            "\n");
  return cli::Ok();
}

extern const cli::CommandSpec kAbout{
    .name = "about",
    .usage = "About EKS Blueprint",
    .action = about,
};

}  // namespace eks
