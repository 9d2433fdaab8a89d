/*
 * Starts a child program, collects its standard output and tells a failed start apart from a
 * program that ran and failed. One pipe carries the output, the other a stage number and errno
 * from a child that could not start. The parent reads both before it waits for the child.
 */
#include "commands/transform/engine.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace transform {
namespace {

void closeBoth(int p[2]) {
  if (p[0] >= 0) close(p[0]);
  if (p[1] >= 0) close(p[1]);
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& dir) {
  ProgramRun run;
  int out[2] = {-1, -1};
  int report[2] = {-1, -1};  // the child writes errno here when it cannot start
  // A successful exec closes the report pipe through O_CLOEXEC, so the parent then reads zero
  // bytes from it.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(report, O_CLOEXEC) != 0) {
    run.error = std::string("pipe: ") + std::strerror(errno);
    closeBoth(out);
    closeBoth(report);
    return run;
  }
  // Built before the fork because allocating in the child is not async-signal-safe. `argv` must
  // hold at least one element.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) {
    run.error = std::string("fork: ") + std::strerror(errno);
    closeBoth(out);
    closeBoth(report);
    return run;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    int stage = 0;
    int devnull = open("/dev/null", O_RDWR);
    if (devnull < 0 || dup2(devnull, 0) < 0 || dup2(out[1], 1) < 0 || dup2(devnull, 2) < 0) {
      stage = 1;
    } else if (!dir.empty() && chdir(dir.c_str()) != 0) {
      stage = 2;
    } else {
      execvp(args[0], args.data());
      stage = 3;
    }
    int msg[2] = {stage, errno};
    (void)!write(report[1], msg, sizeof msg);
    _exit(127);
  }
  // The parent has to drop its write ends, or the reads below would never reach end of file.
  close(out[1]);
  close(report[1]);

  char buf[65536];
  // Draining before waitpid keeps a child that writes more than the pipe holds from blocking
  // forever.
  while (true) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    run.output.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int msg[2] = {0, 0};
  ssize_t got;
  do {
    got = read(report[0], msg, sizeof msg);
  } while (got < 0 && errno == EINTR);
  close(report[0]);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      run.error = std::string("wait: ") + std::strerror(errno);
      return run;
    }
  }
  if (got == static_cast<ssize_t>(sizeof msg)) {
    const char* what = msg[0] == 2 ? "chdir" : msg[0] == 3 ? "exec" : "redirect";
    std::string subject = msg[0] == 2 ? dir : msg[0] == 3 ? argv[0] : "standard streams";
    run.error = std::string(what) + " " + subject + ": " + std::strerror(msg[1]);
    return run;
  }
  run.started = true;
  // A program killed by signal 9 yields 137.
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace transform
