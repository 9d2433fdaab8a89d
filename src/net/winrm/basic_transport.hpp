#pragma once
#include <memory>
#include <string>

#include "net/winrm/transport.hpp"

namespace net::winrm {

struct HttpSettings {
  long connectTimeoutSeconds = 30;
  long keepAliveSeconds = 30;
  long responseHeaderTimeoutSeconds = 60;
};

// HTTP Basic authentication over HTTP(S), on one connection kept open for
// the transport's life. Certificates and names are verified unless
// KV_TLS_VERIFY=false; proxies come from the environment (https_proxy,
// no_proxy, ...).
class BasicTransport : public Transport {
 public:
  BasicTransport(std::string url, std::string user, std::string password, HttpSettings settings = {});
  ~BasicTransport() override;
  BasicTransport(const BasicTransport&) = delete;
  BasicTransport& operator=(const BasicTransport&) = delete;

  TransportReply Post(const std::string& envelope) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net::winrm
