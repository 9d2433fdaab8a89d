#pragma once
// A real OpenSSH server on a free 127.0.0.1 port, with its own host key and
// configuration in a temporary folder, for one test user that logs in by key
// or password and has password-less sudo. Start several for several hosts.
#include <string>
#include <sys/types.h>

namespace e2e {

class Sshd {
 public:
  // Why this machine cannot run the fixture (not root, no sshd); empty when it can.
  static std::string SkipReason();

  Sshd() = default;
  ~Sshd();  // stops sshd and removes its folder
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;

  // Creates the test user when missing, starts sshd and records its host key
  // in operatorHome/.ssh/known_hosts. Returns an error text, empty on success.
  std::string Start(const std::string& operatorHome);
  // The loopback address to listen on, "127.0.0.1" (default) or "::1"; before Start.
  void ListenOn(std::string address) { listen_ = std::move(address); }
  // Lines added to sshd_config (a ForceCommand for a host that misbehaves); before Start.
  void AddConfig(std::string lines) { extraConfig_ += lines; }
  void Stop();

  int port() const { return port_; }
  std::string host() const { return listen_; }
  // "host:port", an IPv6 address in brackets.
  std::string Address() const { return bracketed() + ":" + std::to_string(port_); }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }
  const std::string& privateKeyPath() const { return keyPath_; }
  std::string PrivateKeyPem() const;
  const std::string& userHome() const { return userHome_; }  // plant files here (as root)
  const std::string& dir() const { return dir_; }
  std::string Log() const;  // what sshd wrote so far

  // The known_hosts line for this server.
  std::string KnownHostsLine() const { return knownHostsLine_; }
  // A known_hosts line naming this server with a key it does not have.
  std::string WrongKnownHostsLine() const;
  // Appends KnownHostsLine() to another operator home.
  std::string TrustIn(const std::string& operatorHome) const;

 private:
  std::string bracketed() const { return listen_.find(':') != std::string::npos ? "[" + listen_ + "]" : listen_; }
  std::string listen_ = "127.0.0.1";
  std::string extraConfig_;
  std::string user_ = "kvtest";
  std::string password_;
  std::string userHome_;
  std::string dir_;
  std::string keyPath_;
  std::string knownHostsLine_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Held while a test writes into the test user's home, so tests in parallel
// processes do not trample each other's files there.
class UserHomeLock {
 public:
  UserHomeLock();
  ~UserHomeLock();
  UserHomeLock(const UserHomeLock&) = delete;
  UserHomeLock& operator=(const UserHomeLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace e2e
