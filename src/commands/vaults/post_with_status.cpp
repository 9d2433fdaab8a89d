#include "commands/vaults/post_with_status.hpp"

#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"

namespace vaults {

StatusReply postRequestWithStatus(const appliance_api::Headers& session, const appliance_api::Path& path, const std::string& body) {
  appliance_api::HttpResponse r = appliance_api::ApplianceClient(session).Post(path, body);
  if (!r.ok()) return {r.status, "", r.error};
  base::PrettyResult pretty = base::Prettyprint(r.body);
  return {r.status, pretty.ok() ? pretty.text : r.body, ""};
}

}  // namespace vaults
