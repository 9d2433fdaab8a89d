// `eks about`: the service's own description.
#include "commands/eks/actions.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"

namespace eks {

cli::Result about(cli::Context&) {
  core::Headers s = core::RequireSession();
  core::Err(core::ApplianceClient(s).GetList(core::api::kAboutEksBlueprints) + "\n");
  return cli::Ok();
}

}  // namespace eks
