#pragma once
#include <optional>
#include <string>

#include "appliance_api/endpoints.hpp"
#include "appliance_api/session.hpp"

namespace smoketest {

struct requestOutcome {
  long status = 0;    // 0 when no answer arrived
  std::string body;
  std::string error;  // transport or body-read failure; empty otherwise
};

// A JSON request that reports its outcome instead of ending the process, so
// a failing service becomes a failed row.
requestOutcome doRequest(const appliance_api::Headers& session, const std::string& method, const appliance_api::Path& path,
                         const std::optional<std::string>& body);

bool is2xx(long status);

}  // namespace smoketest
