// `eks about`: the service's own description.
#include "commands/eks/about.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "appliance_api/session.hpp"

namespace eks {

cli::Result about(cli::Context&) {
  appliance_api::Headers s = appliance_api::RequireSession();
  base::Err(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(s).Get(appliance_api::kAboutEksBlueprints))) +
            "\n");
  return cli::Ok();
}

extern const cli::CommandSpec kAbout{
    .name = "about",
    .usage = "About EKS Blueprint",
    .action = about,
};

}  // namespace eks
