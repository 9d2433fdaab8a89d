#pragma once
// KV_DEBUG's account of each HTTP exchange, one line a request (a redirect
// is a request of its own): method, URL, status, bytes and time. Never the
// token, a header or a body.
#include <chrono>
#include <string>

namespace appliance_api {

// The URL with a user's password and the values of query parameters that
// look like credentials replaced by "***".
std::string UrlWithoutSecrets(const std::string& url);

struct Exchange {
  std::string method;
  std::string url;
  long status = 0;          // 0: no answer
  long long sent = 0;       // request body bytes
  long long received = 0;   // answer body bytes
  std::chrono::milliseconds took{0};
  std::string failure;      // why there was no (whole) answer; empty otherwise
};
std::string ExchangeLine(const Exchange& e);

// Writes ExchangeLine as a debug line (only under KV_DEBUG).
void TraceExchange(const Exchange& e);

}  // namespace appliance_api
