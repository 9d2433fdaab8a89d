#include "base/limits.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace base {
namespace {

// Descriptors kept free for the run itself: standard streams, the report,
// the terminal, libraries' own files.
constexpr long kReservedFiles = 32;

long openFileCount() {
  long n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
    return n - 3;  // ".", ".." and the folder's own descriptor
  }
  return 16;
}

// Threads and processes of this user, the count RLIMIT_NPROC is held against.
long userTaskCount() {
  long n = 0;
  DIR* d = opendir("/proc");
  if (d == nullptr) return 0;
  const uid_t me = getuid();
  while (dirent* e = readdir(d)) {
    if (!std::isdigit(static_cast<unsigned char>(e->d_name[0]))) continue;
    std::string status = std::string("/proc/") + e->d_name + "/status";
    int fd = open(status.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    char buf[2048];
    ssize_t got = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (got <= 0) continue;
    buf[got] = '\0';
    const char* uid = std::strstr(buf, "\nUid:");
    const char* threads = std::strstr(buf, "\nThreads:");
    if (uid == nullptr || threads == nullptr) continue;
    if (static_cast<uid_t>(std::strtoul(uid + 5, nullptr, 10)) != me) continue;
    n += std::strtol(threads + 9, nullptr, 10);
  }
  closedir(d);
  return n;
}

}  // namespace

void RaiseFileLimit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur >= lim.rlim_max) return;
  lim.rlim_cur = lim.rlim_max;
  setrlimit(RLIMIT_NOFILE, &lim);
}

int WorkersWithinLimits(int requested, int filesPerWorker, int threadsPerWorker) {
  long fit = requested;
  rlimit lim{};
  if (filesPerWorker > 0 && getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    long free = static_cast<long>(lim.rlim_cur) - openFileCount() - kReservedFiles;
    fit = std::min(fit, free / filesPerWorker);
  }
  // Root is not held to the thread limit.
  if (threadsPerWorker > 0 && geteuid() != 0 && getrlimit(RLIMIT_NPROC, &lim) == 0 &&
      lim.rlim_cur != RLIM_INFINITY) {
    long free = static_cast<long>(lim.rlim_cur) - userTaskCount() - 4;
    fit = std::min(fit, free / threadsPerWorker);
  }
  return static_cast<int>(std::max(1L, fit));
}

std::string LocalFileShortage(int needed) {
  std::vector<int> held;
  std::string why;
  for (int i = 0; i < needed; ++i) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      why = std::strerror(errno);
      if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
      break;
    }
    held.push_back(fd);
  }
  for (int fd : held) close(fd);
  return why;
}

}  // namespace base
