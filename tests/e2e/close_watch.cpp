#include "e2e/close_watch.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {
std::atomic<long> failedCloses{0};
}  // namespace

// Takes the place of the C library's close() for the whole test program,
// the SSH library included.
extern "C" int close(int fd) {
  long r = syscall(SYS_close, fd);
  if (r != 0 && errno == EBADF) failedCloses.fetch_add(1);
  return static_cast<int>(r);
}

namespace e2e {

long FailedCloses() { return failedCloses.load(); }

}  // namespace e2e
