#pragma once
#include <string>

#include "core/endpoints.hpp"
#include "core/session.hpp"

namespace vaults {

struct StatusReply {
  long status = 0;
  std::string body;   // re-indented when JSON, else as received
  std::string error;  // transport or body-read failure; empty on success
};

// ApplianceClient::Post, its body re-indented when JSON: the caller gets the HTTP
// status to judge, or the transport error to report.
StatusReply postRequestWithStatus(const core::Headers& session, const core::Path& path, const std::string& body);

}  // namespace vaults
