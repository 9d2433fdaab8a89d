#pragma once
// Both stand-ins serve HTTP the same way: on 127.0.0.1 only, from a thread
// of their own, ready before Start returns.
#include <httplib.h>

#include <thread>

namespace standin {

// Binds `server` to 127.0.0.1:`port` (0: any free port) and serves it on
// `thread`; the port, or -1 when it cannot be bound.
inline int ServeOnLoopback(httplib::Server& server, int port, std::thread& thread) {
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : server.bind_to_port("127.0.0.1", port) ? port : -1;
  if (bound <= 0) return -1;
  thread = std::thread([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();
  return bound;
}

}  // namespace standin
