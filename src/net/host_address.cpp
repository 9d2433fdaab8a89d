#include "net/host_address.hpp"

namespace net {

std::string BareHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

std::string ShownAddress(const std::string& host, int port) { return ShownAddress(host, std::to_string(port)); }

std::string ShownAddress(const std::string& host, const std::string& port) {
  const std::string bare = BareHost(host);
  const std::string shown = bare.find(':') != std::string::npos ? "[" + bare + "]" : bare;
  return shown + ":" + port;
}

bool HasOwnPort(const std::string& host) {
  if (host.starts_with('[')) return host.find("]:") != std::string::npos;
  const size_t colon = host.find(':');
  return colon != std::string::npos && host.find(':', colon + 1) == std::string::npos;
}

}  // namespace net
