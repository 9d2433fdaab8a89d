#pragma once
// One SSH connection to one host: host key checked against the operator's
// known-hosts file, ordered authentication methods, one command per session
// (standard output only) and SCP copies both ways. An object owns all of its
// state, so it may be used and destroyed on any one thread at a time,
// including a detached one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/failure.hpp"

namespace net {

struct SshAuthMethod {
  enum class Kind { PrivateKey, Password };
  Kind kind = Kind::Password;
  std::string secret;  // PEM (or other key text libssh reads) or the password

  static SshAuthMethod Key(std::string pem) { return {Kind::PrivateKey, std::move(pem)}; }
  static SshAuthMethod Password(std::string password) { return {Kind::Password, std::move(password)}; }
};

struct SshConnectOptions {
  std::string host;
  int port = 22;
  std::string user;
  std::vector<SshAuthMethod> auth;  // tried in this order
  // Connect, key exchange and authentication, each bounded by this much
  // silence from the host: 30 s when not given, never more, nor more than
  // the idle time-out. `host` may be an IPv6 literal in brackets.
  std::optional<std::chrono::seconds> connectTimeout;
  std::string knownHostsFile;  // empty: KnownHostsPath()
  // No exchange starts or goes on past it: the connection is closed then.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Most bytes of command output kept; 0: base::HostOutputLimitBytes().
  size_t outputLimit = 0;
};

struct SshCommandResult {
  std::string output;   // standard output; standard error is discarded
  int exitStatus = -1;  // -1 when the host reported none
  std::string error;    // empty when the command ran, whatever its exit status
  FailureKind kind = FailureKind::None;  // why, when error is set
  bool started = false;  // a session was opened and the command started
};

// "$HOME/.ssh/known_hosts"; empty when HOME is unset.
std::string KnownHostsPath();

// Why the text is not an unencrypted private key libssh can use; empty
// when it is one.
std::string PrivateKeyProblem(const std::string& keyText);

// Prefix of every error about an unusable private key.
inline constexpr const char* kInvalidPrivateKey = "The private key is not valid: ";

// Quotes a word for a POSIX shell on the remote side.
std::string ShellQuote(const std::string& word);

class SshClient {
 public:
  SshClient();
  ~SshClient();
  SshClient(const SshClient&) = delete;
  SshClient& operator=(const SshClient&) = delete;

  // Connects, checks the host key and authenticates. Returns an error text,
  // empty on success; LastFailure() tells its kind. Key problems start with
  // kInvalidPrivateKey; host key refusals mention "host key"; failed logins
  // start with "ssh: unable to authenticate"; time-outs say "timed out".
  std::string Connect(const SshConnectOptions& options);
  bool Connected() const;
  // The kind of the last failure of Connect, Run, ScpPut or ScpGet.
  FailureKind LastFailure() const;

  // Runs one command line through the login shell in a new session, no
  // terminal, empty standard input. Output beyond the output limit, a host
  // silent for the idle time-out (base::IdleTimeout) and the deadline each
  // end the command with an error and close the connection.
  SshCommandResult Run(const std::string& command);
  // The same, handing the output to `onOutput` as it arrives instead of
  // keeping it (the output limit still counts every byte).
  SshCommandResult Run(const std::string& command, const std::function<void(std::string_view)>& onOutput);

  // Copies a local file to remotePath (relative to the login directory)
  // without holding it in memory. Returns an error text, empty on success.
  std::string ScpPut(const std::string& localPath, const std::string& remotePath, int mode = 0644);
  // Copies remotePath into localPath (created or truncated); a copy that
  // fails part-way leaves no local file behind. A declared size larger than
  // the free space of the destination is refused before anything is copied.
  std::string ScpGet(const std::string& remotePath, const std::string& localPath);

  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net
