#include "net/tcp_probe.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "base/strings.hpp"
#include "net/host_address.hpp"

namespace net {
namespace {

std::string lowerError(int err) {
  return base::Lower(std::strerror(err));
}

}  // namespace

std::string ProbeTCP(const std::string& host, int port, std::chrono::milliseconds timeout) {
  const std::string shown = ShownAddress(host, port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(BareHost(host).c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return "dial tcp: lookup " + host + ": " + (rc == EAI_NONAME ? "no such host" : gai_strerror(rc));
  std::string error = "dial tcp " + shown + ": no address";
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = "dial tcp " + shown + ": socket: " + lowerError(errno);
      continue;
    }
    int err = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLOUT, 0};
        int n = left.count() > 0 ? poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (n <= 0) {
          close(fd);
          freeaddrinfo(found);
          return "dial tcp " + shown + ": i/o timeout";
        }
        socklen_t len = sizeof err;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      }
    }
    close(fd);
    if (err == 0) {
      freeaddrinfo(found);
      return "";
    }
    error = "dial tcp " + shown + ": connect: " + lowerError(err);
  }
  freeaddrinfo(found);
  return error;
}

}  // namespace net
