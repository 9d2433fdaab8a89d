#pragma once
// Host names as the operator writes them and as the resolver wants them:
// an IPv6 literal may come in brackets ("[::1]", "[fe80::1%eth0]").
#include <string>

namespace net {

// The host without the brackets around an IPv6 literal, for look-ups.
std::string BareHost(const std::string& host);

// "host:port", with an IPv6 literal in brackets, for messages.
std::string ShownAddress(const std::string& host, int port);
// The same with the port as written.
std::string ShownAddress(const std::string& host, const std::string& port);

// True when the host carries its own port: "h:22", "[::1]:22"; an IPv6
// literal, bracketed or not, alone does not.
bool HasOwnPort(const std::string& host);

}  // namespace net
