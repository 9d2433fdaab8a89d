#pragma once
// The one raw HTTP peer of the tests: a loopback socket whose answers are
// chosen by the test byte for byte (broken, endless, redirecting, scripted),
// or made from a status and a body. Each connection is served on its own
// thread; the request, GET bodies included, is read whole before answering.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/strings.hpp"

namespace rawpeer {

// Binds `fd` to a free loopback port and returns that port.
inline int BindLoopback(int fd) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// A loopback port nothing listens on: connections to it are refused.
inline int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  int port = BindLoopback(fd);
  close(fd);
  return port;
}

// A peer that never says a word: the kernel completes connections into the
// backlog and nobody ever reads or answers them.
class SilentListener {
 public:
  SilentListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), port_(BindLoopback(fd_)) {
    if (listen(fd_, 64) != 0) throw std::runtime_error("SilentListener: cannot listen");
  }
  ~SilentListener() { close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_;
  int port_;
};

struct Seen {
  std::string method, path, head, body;
  std::string raw;  // the request as read, head and body
};

// Writes all of `bytes`; false once the client has gone.
inline bool Send(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A whole answer that closes the connection; `status` is the status line's
// tail, e.g. "404 Not Found".
inline std::string Response(const std::string& status, const std::string& contentType, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Reads one request: its head, then as many body bytes as Content-Length says.
inline Seen ReadRequest(int fd) {
  Seen s;
  std::string& in = s.raw;
  char buf[4096];
  size_t headEnd;
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return s;
    in.append(buf, static_cast<size_t>(n));
  }
  s.head = in.substr(0, headEnd);
  size_t length = 0;
  const std::string lower = base::Lower(s.head);
  if (size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos) {
    length = std::strtoul(s.head.c_str() + at + 17, nullptr, 10);
  }
  while (in.size() < headEnd + 4 + length) {
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    in.append(buf, static_cast<size_t>(n));
  }
  s.body = in.substr(headEnd + 4);
  size_t sp1 = s.head.find(' '), sp2 = s.head.find(' ', sp1 + 1);
  s.method = s.head.substr(0, sp1);
  if (sp1 != std::string::npos) s.path = s.head.substr(sp1 + 1, sp2 - sp1 - 1);
  return s;
}

class Peer {
 public:
  // Writes whatever it likes to the socket; `stopping` turns true when the
  // peer is being destroyed, so an endless answer can end.
  using Raw = std::function<void(int fd, const Seen&, const std::atomic<bool>& stopping)>;
  // (request) -> (status, JSON answer body)
  using Handler = std::function<std::pair<int, std::string>(const Seen&)>;

  explicit Peer(Raw raw) : raw_(std::move(raw)) { start(); }
  explicit Peer(Handler h)
      : raw_([h = std::move(h)](int fd, const Seen& s, const std::atomic<bool>&) {
          auto [status, body] = h(s);
          Send(fd, Response(std::to_string(status) + " X", "application/json", body));
        }) {
    start();
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  ~Peer() {
    stopping_ = true;
    acceptor_.join();
    for (auto& t : connections_) t.join();
    close(fd_);
  }

  // Sends the given bytes to every request.
  static Raw Always(std::string bytes) {
    return [bytes = std::move(bytes)](int fd, const Seen&, const std::atomic<bool>&) { Send(fd, bytes); };
  }
  // One answer per connection, in order; an empty answer (or running out)
  // closes the connection unanswered, which a client sees as a transport
  // failure after the earlier exchanges went through.
  static Raw Script(std::vector<std::string> answers) {
    auto next = std::make_shared<std::atomic<size_t>>(0);
    return [answers = std::move(answers), next](int fd, const Seen&, const std::atomic<bool>&) {
      size_t i = (*next)++;
      if (i < answers.size() && !answers[i].empty()) Send(fd, answers[i]);
    };
  }

  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string BaseUrl() const { return Url(); }
  std::vector<Seen> Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }

 private:
  void start() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    port_ = BindLoopback(fd_);
    if (listen(fd_, 64) != 0) throw std::runtime_error("rawpeer::Peer: cannot listen");
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  void acceptLoop() {
    while (!stopping_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      connections_.emplace_back([this, c] {
        Seen s = ReadRequest(c);
        {
          std::lock_guard<std::mutex> lock(mu_);
          seen_.push_back(s);
        }
        raw_(c, s, stopping_);
        shutdown(c, SHUT_RDWR);
        close(c);
      });
    }
  }

  Raw raw_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> connections_;
  mutable std::mutex mu_;
  std::vector<Seen> seen_;
};

}  // namespace rawpeer
