#pragma once
// What kind of failure a transport met, decided where it happened from
// library codes and errno, so that callers never read it from message text.
#include <stdexcept>
#include <string>

namespace net {

enum class FailureKind {
  None,
  Unreachable,    // name not found, connection refused, no route
  Timeout,        // no answer or no progress within a time limit
  HostKey,        // the host's key or certificate is unknown or wrong
  Authentication, // credentials refused
  Protocol,       // the peer broke the protocol or closed the connection
  LocalResource,  // something on our side: key file, memory, disk, a limit of ours
  RemoteCommand,  // the remote command failed
};

// A transport failure with its kind (WinRM and Kerberos throw these).
class TransportError : public std::runtime_error {
 public:
  TransportError(FailureKind k, const std::string& what) : std::runtime_error(what), kind(k) {}
  FailureKind kind;
};

}  // namespace net
