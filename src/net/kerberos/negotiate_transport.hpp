#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "net/kerberos/login.hpp"
#include "net/winrm/transport.hpp"

namespace net::kerberos {

struct NegotiateOptions {
  std::string host;
  int port = 5986;
  bool https = true;
  bool verifyTls = true;
  std::string caFile;  // trust these certificates instead of the system's (tests)
  long timeoutSeconds = 60;  // per HTTP request
  // No request starts or runs past it.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  LoginOptions login;  // login.host is taken from `host`
};

// WS-Management over HTTP Negotiate (SPNEGO with Kerberos). Every request
// carries a fresh security context; over plain http the envelope is sealed
// with that context, as hosts that refuse unencrypted traffic require. The
// Kerberos login happens on the first request and its tickets are reused.
// One instance serves one thread.
class NegotiateTransport : public net::winrm::Transport {
 public:
  explicit NegotiateTransport(NegotiateOptions options);
  ~NegotiateTransport() override;
  net::winrm::TransportReply Post(const std::string& envelope) override;
  std::string Url() const;

 private:
  struct Curl;
  NegotiateOptions options_;
  std::unique_ptr<Login> login_;
  std::unique_ptr<Curl> curl_;
};

}  // namespace net::kerberos
