#include "base/process.hpp"

#include "base/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>

extern char** environ;

namespace base {
namespace {

std::string lowerFirst(std::string s) {
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z') s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return s;
}

struct Pipe {
  int fd[2] = {-1, -1};
  bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
  void closeEnd(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
  ~Pipe() {
    closeEnd(0);
    closeEnd(1);
  }
};

std::vector<std::string> buildEnvironment(const ProcessSpec& launch) {
  std::map<std::string, size_t> index;
  std::vector<std::string> vars;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string v = *e;
    index[v.substr(0, v.find('='))] = vars.size();
    vars.push_back(std::move(v));
  }
  for (const auto& [name, value] : launch.env) {
    auto it = index.find(name);
    if (it != index.end()) {
      vars[it->second] = name + "=" + value;
    } else {
      index[name] = vars.size();
      vars.push_back(name + "=" + value);
    }
  }
  return vars;
}

}  // namespace

ProcessResult RunProcess(const ProcessSpec& launch) {
  ProcessResult result;
  std::fflush(stdout);
  std::fflush(stderr);
  if (launch.args.empty()) {
    result.error = "no program to start";
    return result;
  }
  const std::string& program = launch.args[0];

  Pipe in, out, err;
  if ((launch.input && !in.open()) || (launch.out == Stream::Capture && !out.open()) ||
      (launch.err == Stream::Capture && !err.open())) {
    result.error = "start " + program + ": " + lowerFirst(std::strerror(errno));
    return result;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (launch.input) {
    posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  auto route = [&](Stream s, Pipe& p, int target) {
    if (s == Stream::Capture) posix_spawn_file_actions_adddup2(&actions, p.fd[1], target);
    if (s == Stream::Discard) posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_WRONLY, 0);
  };
  route(launch.out, out, 1);
  if (launch.err == Stream::IntoOut) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    route(launch.err, err, 2);
  }
  if (!launch.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, launch.dir.c_str());

  std::vector<std::string> envStrings = buildEnvironment(launch);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings = launch.args;
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  ResetSignalsForChild(&attr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) TrackChild(pid);
  // The values may be secrets: do not leave them lying in freed memory.
  for (auto& s : envStrings) std::fill(s.begin(), s.end(), '\0');
  if (rc != 0) {
    result.error = "start " + program + ": " + lowerFirst(std::strerror(rc));
    return result;
  }
  result.started = true;
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);

  // Feed standard input while draining both outputs, so no side can stall.
  size_t written = 0;
  if (launch.input) {
    std::signal(SIGPIPE, SIG_IGN);
    // A blocking write larger than the pipe's room would wait for a child
    // that may itself be waiting for us to read its output.
    fcntl(in.fd[1], F_SETFL, fcntl(in.fd[1], F_GETFL) | O_NONBLOCK);
    if (launch.input->empty()) in.closeEnd(1);
  }
  char buf[65536];
  while (in.fd[1] >= 0 || out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3] = {{in.fd[1], POLLOUT, 0}, {out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (in.fd[1] >= 0 && fds[0].revents != 0) {
      ssize_t n = ::write(in.fd[1], launch.input->data() + written, launch.input->size() - written);
      if (n < 0 && errno != EINTR && errno != EAGAIN) {
        in.closeEnd(1);
      } else if (n > 0) {
        written += static_cast<size_t>(n);
        if (written == launch.input->size()) in.closeEnd(1);
      }
    }
    for (int i = 1; i < 3; ++i) {
      Pipe& p = i == 1 ? out : err;
      if (p.fd[0] < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(p.fd[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        p.closeEnd(0);
      } else {
        (i == 1 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      UntrackChild(pid);
      result.error = "wait " + program + ": " + lowerFirst(std::strerror(errno));
      return result;
    }
  }
  UntrackChild(pid);
  if (EndingOnSignal()) AwaitSignalEnd();
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
    if (result.exitStatus != 0) result.error = "exit status " + std::to_string(result.exitStatus);
  } else if (WIFSIGNALED(status)) {
    result.error = std::string("signal: ") + lowerFirst(strsignal(WTERMSIG(status)));
  }
  return result;
}

}  // namespace base
