#pragma once
// How the stand-in Windows host decides who is talking and how the SOAP
// envelopes travel. The server hands every POST to /wsman to one
// Authenticator before it reads the envelope, and hands every answer back
// to it before it goes out. Basic over TLS is one implementation; Negotiate
// (with or without message encryption) lives in files of its own.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace winrmsim {

// One HTTP request as the authenticator sees it.
struct AuthRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // raw, as it came over the wire
  // Identifies the TCP connection, for schemes whose security context
  // lives as long as the connection (Negotiate keeps one per connection).
  std::string remoteAddr;
  int remotePort = 0;
};

struct AuthOutcome {
  bool accepted = false;
  // Rejected: the answer to send instead (e.g. 401 with WWW-Authenticate).
  int status = 401;
  std::string body;
  std::string contentType;
  // Headers to add to the answer, on rejection and on acceptance alike
  // (a final Negotiate token goes out with the accepted answer).
  std::vector<std::pair<std::string, std::string>> headers;
  // Accepted: the plain SOAP envelope (decrypted when the scheme encrypts)
  // and the account name the host should act for.
  std::string envelope;
  std::string user;
  // Whatever the authenticator needs again in Wrap for this request.
  std::shared_ptr<void> context;
};

struct WireReply {
  std::string body;
  std::string contentType;
  std::vector<std::pair<std::string, std::string>> headers;
};

class Authenticator {
 public:
  virtual ~Authenticator() = default;
  virtual AuthOutcome Accept(const AuthRequest& request) = 0;
  // Turns the host's plain SOAP answer (status decided by the host) into
  // what goes on the wire; plain schemes pass it through.
  virtual WireReply Wrap(const AuthOutcome& accepted, const std::string& envelope) {
    (void)accepted;
    return {envelope, "application/soap+xml;charset=UTF-8", {}};
  }
};

// HTTP Basic against one account; anything else gets 401 with a Basic challenge.
class BasicAuthenticator : public Authenticator {
 public:
  BasicAuthenticator(std::string user, std::string password)
      : user_(std::move(user)), password_(std::move(password)) {}
  AuthOutcome Accept(const AuthRequest& request) override;

 private:
  std::string user_;
  std::string password_;
};

}  // namespace winrmsim
