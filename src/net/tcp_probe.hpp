#pragma once
#include <chrono>
#include <string>

namespace net {

// Opens a TCP connection to host:port within `timeout` and closes it at
// once. Returns an empty text when it opened, else the failure in the form
// "dial tcp <host>:<port>: <reason>" (reasons in lower case, e.g.
// "connect: connection refused", "i/o timeout"). An IPv6 host is written in
// brackets.
std::string ProbeTCP(const std::string& host, int port, std::chrono::milliseconds timeout);

}  // namespace net
