#pragma once
// A real MIT KDC for one test: its own realm, database, keytab and
// krb5.conf in a temporary directory, listening on a free loopback port
// (UDP and TCP), stopped and removed when the fixture goes away.
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct ToolRun {
  int status = -1;
  std::string output;  // stdout and stderr together
};

// Runs a program with exactly `env` as its environment and `input` on stdin.
ToolRun RunTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const std::string& input = "");

class Kdc {
 public:
  // `serviceHost`: the host name of the HTTP service principal. With
  // `standardPort` the KDC listens on port 88 of a random 127.x.y.z address
  // (needs root), as a domain controller does; otherwise on a free port of
  // 127.0.0.1.
  explicit Kdc(std::string serviceHost = "127.0.0.1", std::string realm = "KVTEST.LOCAL", bool standardPort = false);
  ~Kdc();
  Kdc(const Kdc&) = delete;
  Kdc& operator=(const Kdc&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  const std::string& realm() const { return realm_; }
  const std::string& user() const { return user_; }          // without the realm
  const std::string& password() const { return password_; }
  const std::string& dir() const { return dir_; }
  const std::string& krb5Config() const { return krb5Conf_; }  // path
  const std::string& keytab() const { return keytab_; }       // HTTP/<serviceHost> keys
  int port() const { return port_; }
  const std::string& address() const { return address_; }
  // The krb5.conf text, as a vault would hold it.
  std::string Krb5ConfText() const;

  // Environment for a Kerberos client program using this realm.
  std::map<std::string, std::string> ClientEnv() const;
  // A FILE credential cache with the user's tickets (kinit, password on stdin).
  bool Kinit(const std::string& ccachePath) const;
  // The KDC stops answering; the port is left closed.
  void Stop();

 private:
  std::string run(const std::vector<std::string>& argv, const std::string& input = "") const;

  std::string realm_ = "KVTEST.LOCAL";
  std::string user_ = "operator";
  std::string password_;
  std::string serviceHost_;
  std::string dir_, krb5Conf_, kdcConf_, keytab_;
  int port_ = 0;
  std::string address_ = "127.0.0.1";
  pid_t pid_ = -1;
  std::string error_;
};

}  // namespace e2e
