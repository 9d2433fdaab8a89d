#pragma once
// Runs the built kvctl as an operator would: its own HOME, a chosen
// environment, stdin closed, stdout/stderr/exit status captured.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harness {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
  bool terminalEchoAfter = false;  // RunOnTerminal: echo on once the run ended
};

class Kvctl {
 public:
  Kvctl();   // fresh temporary HOME
  ~Kvctl();  // removes it

  // Variables set for every run (HOME, PATH and these; nothing else leaks in).
  std::map<std::string, std::string> env;
  const std::string& home() const { return home_; }
  std::string cwd;  // working directory of runs; HOME when empty
  // When set, a run still going after this long is killed (status 137), so
  // a hang fails its test instead of stalling the suite.
  int killAfterMs = 0;

  RunResult Run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& extraEnv = {},
                const std::optional<std::string>& stdinText = std::nullopt) const;

  // Starts a run in the background with /dev/null as stdin, stdout and
  // stderr; the caller signals and reaps the returned process.
  pid_t Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv = {}) const;

  // Runs with a terminal as stdin/stdout/stderr; `answer` is typed once
  // `prompt` has appeared (or, with `sendSignal`, that signal is sent instead).
  // Returns everything the terminal showed (and whether the terminal echoes
  // after the run).
  RunResult RunOnTerminal(const std::vector<std::string>& args, const std::string& prompt,
                          const std::string& answer, int sendSignal = 0) const;

  // Writes ~/.korvel/config.json as a login would.
  void WriteSession(const std::string& server, const std::string& token,
                    long long sessionTimeout = 43200, long long serverTimeMs = -1) const;
  std::optional<std::string> ReadHomeFile(const std::string& relative) const;

 private:
  // The argument and environment vectors of one run, built before fork.
  struct Launch {
    Launch(const Kvctl& kv, const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv);
    [[noreturn]] void Exec();
    std::vector<std::string> argStrings, envStrings;
    std::vector<char*> argv, envp;
    std::string dir;
  };
  std::string home_;
};

std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

// "http://127.0.0.1:<port>" where nothing listens: a port the system just
// handed out and took back (port 1 may be taken on a shared machine).
std::string UnusedLoopbackUrl();

// Certificate files for a loopback TLS peer, made by openssl in `dir`.
struct TlsFiles {
  std::string cert, key;
  std::string ca;  // what a client trusts: the authority, or the certificate itself
};
// A key and a certificate for `altName` (openssl's subjectAltName form),
// self-signed, or signed by a private authority made alongside.
std::optional<TlsFiles> MakeCertificate(const std::string& dir, const std::string& altName = "IP:127.0.0.1",
                                        bool privateCa = false);

}  // namespace harness
