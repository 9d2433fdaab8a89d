#pragma once
#include <optional>
#include <string>

namespace smoketest {

struct requestOutcome {
  long status = 0;    // 0 when no answer arrived
  std::string body;
  std::string error;  // transport or body-read failure; empty otherwise
};

// A JSON request that reports its outcome instead of ending the process, so
// a failing service becomes a failed row.
requestOutcome doRequest(const std::string& method, const std::string& url,
                         const std::optional<std::string>& body, const std::string& token);

bool is2xx(long status);

}  // namespace smoketest
