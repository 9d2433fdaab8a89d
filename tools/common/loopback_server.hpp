#pragma once
// Both stand-ins serve HTTP the same way: on 127.0.0.1 only, from a thread
// of their own, ready before Start returns.
#include <httplib.h>

#include <thread>

namespace standin {

// Binds `server` to 127.0.0.1:`port` (0: any free port) and serves it on
// `thread`; the port, or -1 when it cannot be bound, as when another
// process listens there.
inline int ServeOnLoopback(httplib::Server& server, int port, std::thread& thread) {
  // The library's default shares the port with any other listener
  // (SO_REUSEPORT), so a second stand-in, or a demo against the wrong one,
  // would start without a word. Address reuse alone only lets a restart
  // bind past connections in TIME_WAIT: Linux still refuses a port that
  // another socket listens on.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : server.bind_to_port("127.0.0.1", port) ? port : -1;
  if (bound <= 0) return -1;
  thread = std::thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  return bound;
}

}  // namespace standin
