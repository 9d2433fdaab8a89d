#include "base/signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

extern char** environ;

namespace base {
namespace {

struct Registry {
  std::mutex mu;
  std::set<std::string> paths;
  std::set<pid_t> children;
  std::map<int, termios> terminals;
  std::map<int, std::vector<std::string>> cleanups;
  int nextCleanup = 0;
};

std::atomic<bool> ending{false};

Registry& registry() {
  // Never destroyed: the signal thread may use it while static objects go.
  static Registry* r = new Registry;
  return *r;
}

sigset_t handledSignals() {
  sigset_t set;
  sigemptyset(&set);
  // Every signal sent from outside whose default ends the process; SIGPIPE
  // keeps its own handling (a closed pipe is not an interruption).
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPWR,
                  SIGSTKFLT}) {
    sigaddset(&set, sig);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

// The terminal of the prompt being read, for a crash: a signal handler may
// not take the registry's lock.
std::atomic<int> crashTerminalFd{-1};
termios crashTerminal{};

// And those the kernel sends for a limit or a trap, which dump core too.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP};
struct sigaction crashPrevious[NSIG];

// Puts the prompt's terminal back, then hands the signal to whoever had it
// before (the default, or a sanitizer's report): a fault comes again when
// the handler returns, a signal that was sent is raised again.
void restoreOnCrash(int sig, siginfo_t* info, void*) {
  int fd = crashTerminalFd.load();
  if (fd >= 0) tcsetattr(fd, TCSANOW, &crashTerminal);
  sigaction(sig, &crashPrevious[sig], nullptr);
  if (info == nullptr || info->si_code <= 0) raise(sig);
}

void endChildren(std::set<pid_t> children) {
  for (pid_t pid : children) kill(pid, SIGTERM);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!children.empty() && std::chrono::steady_clock::now() < until) {
    for (auto it = children.begin(); it != children.end();) {
      pid_t r = waitpid(*it, nullptr, WNOHANG);
      it = (r == *it || (r < 0 && errno == ECHILD)) ? children.erase(it) : std::next(it);
    }
    if (!children.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (pid_t pid : children) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

// Bounded: a hung engine must not keep the run from ending.
void runCleanup(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  ResetSignalsForChild(&attr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

[[noreturn]] void endRun(int sig) {
  ending.store(true);
  Registry& r = registry();
  std::set<pid_t> children;
  std::set<std::string> paths;
  std::map<int, std::vector<std::string>> cleanups;
  {
    std::lock_guard<std::mutex> lock(r.mu);
    for (const auto& [fd, saved] : r.terminals) tcsetattr(fd, TCSANOW, &saved);
    children = r.children;
    paths = r.paths;
    cleanups = r.cleanups;
  }
  // A prompt was left without its newline; the shell's prompt starts clean.
  if (isatty(STDERR_FILENO) == 1) (void)!write(STDERR_FILENO, "\n", 1);
  endChildren(std::move(children));
  for (const auto& [id, argv] : cleanups) runCleanup(argv);
  for (const auto& p : paths) RemovePath(p);
  _exit(128 + sig);
}

}  // namespace

void StartSignalHandling() {
  sigset_t set = handledSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  registry();
  struct sigaction crash {};
  crash.sa_sigaction = restoreOnCrash;
  crash.sa_flags = SA_SIGINFO;
  for (int sig : kCrashSignals) sigaction(sig, &crash, &crashPrevious[sig]);
  try {
    std::thread([set] {
      int sig = 0;
      while (sigwait(&set, &sig) != 0) {
      }
      endRun(sig);
    }).detach();
  } catch (const std::system_error&) {
    // No thread to take them: the signals keep their default action.
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
}

bool EndingOnSignal() { return ending.load(); }

void AwaitSignalEnd() {
  while (true) pause();
}

void ResetSignalsForChild(posix_spawnattr_t* attr) {
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults = handledSignals();
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setsigdefault(attr, &defaults);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

void TrackTempPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().paths.insert(path);
}

void UntrackTempPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().paths.erase(path);
}

void TrackChild(pid_t pid) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().children.insert(pid);
}

void UntrackChild(pid_t pid) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().children.erase(pid);
}

int TrackCleanupCommand(std::vector<std::string> argv) {
  std::lock_guard<std::mutex> lock(registry().mu);
  int id = ++registry().nextCleanup;
  registry().cleanups[id] = std::move(argv);
  return id;
}

void UntrackCleanupCommand(int id) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().cleanups.erase(id);
}

void TrackTerminal(int fd, const termios& saved) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().terminals[fd] = saved;
  crashTerminalFd.store(-1);
  crashTerminal = saved;
  crashTerminalFd.store(fd);
}

void UntrackTerminal(int fd) {
  std::lock_guard<std::mutex> lock(registry().mu);
  registry().terminals.erase(fd);
  if (crashTerminalFd.load() == fd) crashTerminalFd.store(-1);
}

void RemovePath(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

void TempPathGuard::Reset(std::string path) {
  if (!path_.empty()) {
    RemovePath(path_);
    UntrackTempPath(path_);
  }
  path_ = std::move(path);
  if (!path_.empty()) TrackTempPath(path_);
}

void TempPathGuard::Release() {
  if (!path_.empty()) UntrackTempPath(path_);
  path_.clear();
}

}  // namespace base
