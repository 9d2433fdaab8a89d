#include "appliance_api/request_trace.hpp"

#include <array>
#include <string_view>

#include "base/console.hpp"
#include "base/strings.hpp"

namespace appliance_api {
namespace {

bool secretName(std::string name) {
  name = base::Lower(std::move(name));
  static constexpr std::array<std::string_view, 7> kWords = {"token", "secret", "password", "passwd",
                                                             "key", "auth", "signature"};
  for (std::string_view w : kWords) {
    if (name.find(w) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::string UrlWithoutSecrets(const std::string& url) {
  std::string out = url;
  const size_t scheme = out.find("://");
  const size_t authority = scheme == std::string::npos ? 0 : scheme + 3;
  const size_t pathStart = out.find_first_of("/?#", authority);
  const size_t at = out.rfind('@', pathStart == std::string::npos ? std::string::npos : pathStart);
  if (at != std::string::npos && at >= authority) {
    const size_t colon = out.find(':', authority);
    if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
  }
  const size_t query = out.find('?');
  if (query == std::string::npos) return out;
  std::string rebuilt = out.substr(0, query + 1);
  const size_t fragment = out.find('#', query);
  const std::string params = out.substr(query + 1, fragment == std::string::npos ? std::string::npos : fragment - query - 1);
  size_t start = 0;
  while (start <= params.size()) {
    size_t end = params.find('&', start);
    if (end == std::string::npos) end = params.size();
    std::string pair = params.substr(start, end - start);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && secretName(pair.substr(0, eq))) pair = pair.substr(0, eq + 1) + "***";
    rebuilt += pair;
    if (end < params.size()) rebuilt += '&';
    start = end + 1;
  }
  if (fragment != std::string::npos) rebuilt += out.substr(fragment);
  return rebuilt;
}

std::string ExchangeLine(const Exchange& e) {
  std::string line = e.method + " " + UrlWithoutSecrets(e.url) + ": ";
  line += e.status != 0 ? "HTTP " + std::to_string(e.status) : std::string("no answer");
  line += ", sent " + std::to_string(e.sent) + " bytes, received " + std::to_string(e.received) + " bytes, " +
          std::to_string(e.took.count()) + " ms";
  if (std::string why = e.failure; !why.empty()) {
    while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
    line += " (" + why + ")";
  }
  return line;
}

void TraceExchange(const Exchange& e) {
  if (base::DebugEnabled()) base::PrintDebugLog({ExchangeLine(e)});
}

}  // namespace appliance_api
