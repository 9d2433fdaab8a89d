#include "commands/utils/build_version.hpp"

#include "core/appliance_client.hpp"
#include "core/endpoints.hpp"
#include "core/session.hpp"

namespace utils {

cli::Result buidVersionKV(cli::Context&) {
  core::Headers session = core::RequireSession();
  const core::ApplianceClient api(session);
  const core::HttpResponse response = api.Get(core::api::kBuildVersion);
  if (core::ReportMalformedGet(response)) return cli::Ok();
  core::PrintReindentedOrKeepCompose(response.status, core::BodyOrAbort(response), api.Url(core::api::kBuildVersion));
  return core::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kBuildVersion{
    .name = "buildVersionKV",
    .usage = "Build Version of korvel",
    .action = buidVersionKV,
};

}  // namespace utils
