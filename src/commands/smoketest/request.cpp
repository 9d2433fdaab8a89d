#include "commands/smoketest/request.hpp"

#include "appliance_api/appliance_client.hpp"

namespace smoketest {

requestOutcome doRequest(const appliance_api::Headers& session, const std::string& method, const appliance_api::Path& path,
                         const std::optional<std::string>& body) {
  const appliance_api::ApplianceClient api(session.server,
                                  session.token.empty() ? std::nullopt : std::optional<std::string>(session.token));
  appliance_api::HttpResponse res = api.Send({.method = method, .path = path, .body = body, .timeouts = appliance_api::timeouts::kCheck});
  // A refused token is a failed row of the report, which says so itself.
  if (res.status == 401) appliance_api::SessionRefusalReported();
  if (!res.ok()) return {res.status, "", res.error};
  return {res.status, std::move(res.body), ""};
}

bool is2xx(long status) { return status >= 200 && status <= 299; }

}  // namespace smoketest
