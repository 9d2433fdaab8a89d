#pragma once
#include <string>

#include "appliance_api/endpoints.hpp"
#include "appliance_api/session.hpp"

namespace vaults {

struct StatusReply {
  long status = 0;
  std::string body;   // re-indented when JSON, else as received
  std::string error;  // transport or body-read failure; empty on success
};

// ApplianceClient::Post, its body re-indented when JSON: the caller gets the HTTP
// status to judge, or the transport error to report.
StatusReply postRequestWithStatus(const appliance_api::Headers& session, const appliance_api::Path& path, const std::string& body);

}  // namespace vaults
