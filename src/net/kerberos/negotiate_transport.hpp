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

// WS-Management over HTTP Negotiate (SPNEGO with Kerberos). One handshake
// authenticates the kept-alive connection and its security context serves
// every later message (over plain http each envelope is sealed with it, as
// hosts that refuse unencrypted traffic require); a new handshake follows
// only when the host answers 401. The Kerberos login happens on the first
// request and its tickets are reused. One instance serves one thread.
class NegotiateTransport : public net::winrm::Transport {
 public:
  explicit NegotiateTransport(NegotiateOptions options);
  ~NegotiateTransport() override;
  net::winrm::TransportReply Post(const std::string& envelope) override;
  std::string Url() const;

 private:
  struct Curl;
  struct Session;
  NegotiateOptions options_;
  std::unique_ptr<Login> login_;
  std::unique_ptr<Curl> curl_;
  std::unique_ptr<Session> session_;  // the context of the authenticated connection
};

}  // namespace net::kerberos
