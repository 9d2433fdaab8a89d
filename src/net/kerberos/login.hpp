#pragma once
#include <gssapi/gssapi.h>
#include <memory>
#include <string>

#include "net/failure.hpp"

namespace net::kerberos {

// The kind of a Kerberos library failure, from its code.
net::FailureKind KrbFailureKind(long code);

struct LoginOptions {
  std::string user;        // "name" or "name@REALM"
  std::string realm;
  std::string password;    // used when no credential cache is given
  std::string ccache;      // path of an existing credential cache; "FILE:" already removed
  std::string krb5Config;  // krb5.conf of this login; empty means the library default
  std::string host;        // service principal is HTTP/<host>@<realm of the user>
};

// One Kerberos login with the tickets for one HTTP service, ready for
// GSS-API. Nothing is shared with other logins: each has its own krb5
// context built from its own configuration file and its own in-memory
// credential cache, so several can run on different threads at once.
class Login {
 public:
  // Throws std::runtime_error with the Kerberos library's text.
  static std::unique_ptr<Login> Open(const LoginOptions& options);
  ~Login();
  Login(const Login&) = delete;
  Login& operator=(const Login&) = delete;

  gss_cred_id_t Credential() const { return cred_; }
  gss_name_t Target() const { return target_; }
  const std::string& ServicePrincipal() const { return service_; }
  const std::string& ClientPrincipal() const { return client_; }

 private:
  Login() = default;
  struct Krb;
  std::unique_ptr<Krb> krb_;
  gss_cred_id_t cred_ = GSS_C_NO_CREDENTIAL;
  gss_name_t target_ = GSS_C_NO_NAME;
  std::string service_;
  std::string client_;
};

}  // namespace net::kerberos
