#pragma once
#include <string>

namespace vaults {

struct StatusReply {
  long status = 0;
  std::string body;   // re-indented when JSON, else as received
  std::string error;  // transport or body-read failure; empty on success
};

// A POST like core::PostRequest that never aborts: the caller gets the HTTP
// status to judge, or the transport error to report.
StatusReply postRequestWithStatus(const std::string& url, const std::string& body,
                                  const std::string& token);

}  // namespace vaults
