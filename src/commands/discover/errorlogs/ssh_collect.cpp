#include <algorithm>
#include <chrono>

#include "commands/discover/errorlogs/linux_collect.hpp"
#include "net/ssh_client.hpp"

namespace discover::errorlogs {

sshOutcome sshCollect(const credential& cred, const std::string& user, const std::string& command,
                      const target& t, std::chrono::nanoseconds timeout,
                      const std::function<void(std::string_view)>& onOutput) {
  net::SshConnectOptions o;
  o.host = t.host;
  // Port 0 means that none was given, hence 22.
  o.port = t.port == 0 ? 22 : static_cast<int>(t.port);
  o.user = user;
  // Keeps the order of the credential's methods; a kind other than PublicKey is passed on as a
  // password.
  for (const auto& m : cred.auth) {
    o.auth.push_back(m.kind == authMethod::Kind::PublicKey ? net::SshAuthMethod::Key(m.secret)
                                                           : net::SshAuthMethod::Password(m.secret));
  }
  o.connectTimeout = std::chrono::seconds(30);
  // The dispatcher gives up on the host just before: the work ends then too.
  o.deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::max(timeout, std::chrono::nanoseconds(0)));

  // The client closes the session and the connection on every way out.
  net::SshClient ssh;
  if (std::string err = ssh.Connect(o); !err.empty()) {
    classified c = classifySSHError(ssh.LastFailure(), err);
    return {"", c.status, c.detail};
  }
  net::SshCommandResult r = ssh.Run(command, onOutput);
  switch (r.kind) {
    case net::FailureKind::None:
      break;
    case net::FailureKind::Timeout:
      return {"", kStatusTimeout, "SSH operation timed out: " + r.error};
    case net::FailureKind::LocalResource:  // the output limit
      return {"", kStatusError, "remote command failed: " + r.error};
    default:
      // Only a command that had started can have partial output worth returning.
      if (!r.started) return {"", kStatusError, "could not open SSH session: " + r.error};
      return {r.output, kStatusError, "remote command failed: " + r.error};
  }
  // A negative status stands for a missing one, so it gets its own wording instead of a number.
  if (r.exitStatus != 0) {
    std::string why = r.exitStatus < 0 ? "the remote command exited without an exit status"
                                       : "the remote command exited with status " + std::to_string(r.exitStatus);
    return {r.output, kStatusError, "remote command failed: " + why};
  }
  return {r.output, kStatusOK, ""};
}

}  // namespace discover::errorlogs
