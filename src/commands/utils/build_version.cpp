#include "commands/utils/build_version.hpp"

#include "appliance_api/appliance_client.hpp"
#include "appliance_api/endpoints.hpp"
#include "appliance_api/session.hpp"

namespace utils {

cli::Result buidVersionKV(cli::Context&) {
  appliance_api::Headers session = appliance_api::RequireSession();
  const appliance_api::ApplianceClient api(session);
  const appliance_api::HttpResponse response = api.Get(appliance_api::kBuildVersion);
  if (appliance_api::ReportMalformedGet(response)) return cli::Ok();
  appliance_api::PrintReindentedOrKeepCompose(response.status, appliance_api::BodyOrAbort(response), api.Url(appliance_api::kBuildVersion));
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kBuildVersion{
    .name = "buildVersionKV",
    .usage = "Build Version of korvel",
    .action = buidVersionKV,
};

}  // namespace utils
