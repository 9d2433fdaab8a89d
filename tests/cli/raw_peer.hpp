#pragma once
// A loopback HTTP/1.1 peer that reads each request whole, the body of a GET
// included (the stand-in appliance's HTTP server does not read GET bodies),
// records it and answers through a handler. One connection at a time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

struct Seen {
  std::string method, path, head, body;
};

class Peer {
 public:
  // (method, path, body) -> (status, answer body)
  using Handler = std::function<std::pair<int, std::string>(const Seen&)>;

  explicit Peer(Handler h) : handler_(std::move(h)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    port_ = BindLoopback(fd_);
    listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~Peer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> Requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }

 private:
  void serve() {
    while (true) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string data;
      char buf[4096];
      size_t headEnd = std::string::npos, want = 0;
      while (true) {
        if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
          want = headEnd + 4 + contentLength(data.substr(0, headEnd));
        }
        if (headEnd != std::string::npos && data.size() >= want) break;
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
      }
      Seen s;
      if (headEnd != std::string::npos) {
        s.head = data.substr(0, headEnd);
        s.body = data.substr(headEnd + 4);
        size_t sp1 = s.head.find(' '), sp2 = s.head.find(' ', sp1 + 1);
        s.method = s.head.substr(0, sp1);
        s.path = s.head.substr(sp1 + 1, sp2 - sp1 - 1);
      }
      auto [status, body] = handler_(s);
      {
        std::lock_guard<std::mutex> lock(mu_);
        seen_.push_back(s);
      }
      std::string reply = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      ssize_t w = write(c, reply.data(), reply.size());
      (void)w;
      close(c);
    }
  }
  static size_t contentLength(const std::string& head) {
    std::string lower;
    for (char ch : head) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    size_t at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(head.substr(at + 17));
  }

  Handler handler_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

}  // namespace rawpeer
