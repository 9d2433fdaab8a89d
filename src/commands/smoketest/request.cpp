#include "commands/smoketest/request.hpp"

#include <chrono>

#include "core/rest.hpp"

namespace smoketest {

requestOutcome doRequest(const std::string& method, const std::string& url,
                         const std::optional<std::string>& body, const std::string& token) {
  core::HttpRequest req;
  req.method = method;
  req.url = url;
  req.body = body;
  req.headers = {{"Content-Type", "application/json"}};
  if (!token.empty()) req.headers.emplace_back("token", token);
  req.connectTimeout = std::chrono::seconds(10);
  req.overallTimeout = std::chrono::seconds(30);
  core::HttpResponse res = core::Send(req);
  if (!res.ok()) return {res.status, "", res.error};
  return {res.status, std::move(res.body), ""};
}

bool is2xx(long status) { return status >= 200 && status <= 299; }

}  // namespace smoketest
