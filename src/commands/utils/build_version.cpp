/*
 * Asks the appliance for its build version under the stored session and turns a refusal into the
 * Reported result.
 */
#include "commands/utils/build_version.hpp"

#include "core/appliance_client.hpp"
#include "core/endpoints.hpp"
#include "core/session.hpp"

namespace utils {

cli::Result buidVersionKV(cli::Context&) {
  core::Headers session = core::RequireSession();
  core::ApplianceClient api(session);
  api.GetRequest(core::api::kBuildVersion);
  // Has to follow the request, since it tells how that request fared.
  return api.Refused() ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kBuildVersion{
    .name = "buildVersionKV",
    .usage = "Build Version of korvel",
    .action = buidVersionKV,
};

}  // namespace utils
