#pragma once
// What kind of failure a transport met, decided where it happened from
// library codes and errno, so that callers never read it from message text.

namespace net {

enum class FailureKind {
  None,
  Unreachable,    // name not found, connection refused, no route
  Timeout,        // no answer or no progress within a time limit
  HostKey,        // the host's key is unknown or changed
  Authentication, // credentials refused
  Protocol,       // the peer broke the protocol or closed the connection
  LocalResource,  // something on our side: key file, memory, disk, a limit of ours
  RemoteCommand,  // the remote command failed
};

}  // namespace net
