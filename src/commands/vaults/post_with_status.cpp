#include "commands/vaults/post_with_status.hpp"

#include <chrono>

#include "core/json_pretty.hpp"
#include "core/rest.hpp"

namespace vaults {

StatusReply postRequestWithStatus(const std::string& url, const std::string& body,
                                  const std::string& token) {
  core::HttpRequest req;
  req.method = "POST";
  req.url = url;
  req.body = body;
  req.headers = {{"Content-Type", "application/json"}, {"token", token}};
  req.connectTimeout = std::chrono::seconds(60);
  req.overallTimeout = std::chrono::seconds(60);
  core::HttpResponse r = core::Send(req);
  if (!r.ok()) return {r.status, "", r.error};
  core::PrettyResult pretty = core::Prettyprint(r.body);
  return {r.status, pretty.ok() ? pretty.text : r.body, ""};
}

}  // namespace vaults
