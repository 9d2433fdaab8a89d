#include "commands/vaults/post_with_status.hpp"

#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"

namespace vaults {

StatusReply postRequestWithStatus(const core::Headers& session, const core::Path& path, const std::string& body) {
  core::HttpResponse r = core::ApplianceClient(session).Post(path, body);
  if (!r.ok()) return {r.status, "", r.error};
  core::PrettyResult pretty = core::Prettyprint(r.body);
  return {r.status, pretty.ok() ? pretty.text : r.body, ""};
}

}  // namespace vaults
