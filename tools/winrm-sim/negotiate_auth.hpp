#pragma once
// HTTP Negotiate (SPNEGO with Kerberos) for the stand-in Windows host: GSS
// accept with a keytab, the server's token on every authenticated answer,
// and sealed messages bound to the connection's security context, as
// WS-Management hosts do over plain http.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "winrm-sim/authenticator.hpp"

namespace winrmsim {

struct NegotiateOptions {
  std::string keytab;  // keys of HTTP/<host>@REALM
  // Plain envelopes are refused (401) unless allowed. Set it for a host
  // serving https (TLS protects them there); over http a default-configured
  // Windows host takes sealed messages only.
  bool allowUnencrypted = false;
};

class NegotiateAuthenticator : public Authenticator {
 public:
  explicit NegotiateAuthenticator(NegotiateOptions options);
  ~NegotiateAuthenticator() override;
  AuthOutcome Accept(const AuthRequest& request) override;
  WireReply Wrap(const AuthOutcome& accepted, const std::string& envelope) override;

  // Client principals accepted so far, in order (for tests).
  std::vector<std::string> Principals() const;
  // Why requests were refused, in order (for tests).
  std::vector<std::string> Refusals() const;
  // Drops every connection's security context, as a restarted host would.
  void ForgetContexts();

  struct Session;

 private:
  NegotiateOptions options_;
  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Session>> byConnection_;
  std::vector<std::string> principals_;
  std::vector<std::string> refusals_;
  AuthOutcome refuse(const std::string& why);
};

}  // namespace winrmsim
