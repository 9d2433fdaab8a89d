#include "commands/smoketest/request.hpp"

#include "core/appliance_client.hpp"

namespace smoketest {

requestOutcome doRequest(const core::Headers& session, const std::string& method, const core::Path& path,
                         const std::optional<std::string>& body) {
  const core::ApplianceClient api(session.server,
                                  session.token.empty() ? std::nullopt : std::optional<std::string>(session.token));
  core::HttpResponse res = api.Send({.method = method, .path = path, .body = body, .timeouts = core::timeouts::kCheck});
  // A refused token is a failed row of the report, which says so itself.
  if (res.status == 401) core::SessionRefusalReported();
  if (!res.ok()) return {res.status, "", res.error};
  return {res.status, std::move(res.body), ""};
}

bool is2xx(long status) { return status >= 200 && status <= 299; }

}  // namespace smoketest
