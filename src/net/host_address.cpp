#include "net/host_address.hpp"

namespace net {

std::string BareHost(const std::string& host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

std::string ShownAddress(const std::string& host, int port) {
  const std::string bare = BareHost(host);
  const std::string shown = bare.find(':') != std::string::npos ? "[" + bare + "]" : bare;
  return shown + ":" + std::to_string(port);
}

}  // namespace net
