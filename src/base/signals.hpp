#pragma once
// SIGINT, SIGTERM, SIGHUP, SIGQUIT and the other signals sent from outside
// whose default ends the process end a run cleanly: the terminal gets its
// settings back, children are ended and reaped, temporary files and folders
// are removed, and the process exits with 128 + the signal number. A crash
// at a prompt puts the terminal back before the process dies.
#include <spawn.h>
#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace base {

// Blocks those signals in every thread and starts the one thread that
// takes them. Call first in main, before any other thread exists.
void StartSignalHandling();

// True once a signal is ending the run. Code that would go on after a child
// it waits for was ended by that (or would end the process itself) calls
// AwaitSignalEnd instead, so the run ends with the signal's status.
bool EndingOnSignal();
[[noreturn]] void AwaitSignalEnd();

// For children started with posix_spawn: no blocked signals, default actions.
void ResetSignalsForChild(posix_spawnattr_t* attr);

// Registered paths (files or folders) are removed when a signal ends the run.
void TrackTempPath(const std::string& path);
void UntrackTempPath(const std::string& path);

// Registered children get SIGTERM (SIGKILL after a grace time) and are reaped.
void TrackChild(pid_t pid);
void UntrackChild(pid_t pid);

// Commands run, each for at most a few seconds, once the children are
// ended: undoing what lives outside this process (a container it started).
int TrackCleanupCommand(std::vector<std::string> argv);
void UntrackCleanupCommand(int id);

// Settings put back on `fd` when a signal arrives while they are registered.
void TrackTerminal(int fd, const termios& saved);
void UntrackTerminal(int fd);

// A temporary path removed when it goes out of scope, and on a signal.
class TempPathGuard {
 public:
  TempPathGuard() = default;
  explicit TempPathGuard(std::string path) { Reset(std::move(path)); }
  ~TempPathGuard() { Reset(""); }
  TempPathGuard(const TempPathGuard&) = delete;
  TempPathGuard& operator=(const TempPathGuard&) = delete;
  // Removes the current path (if any) and guards `path` instead.
  void Reset(std::string path);
  // Stops guarding without removing.
  void Release();
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Removes a file, or a folder with everything in it.
void RemovePath(const std::string& path);

}  // namespace base
