#include "cli/harness.hpp"

#include <termios.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "cli/raw_peer.hpp"
#include "base/process.hpp"

namespace harness {

// Binary mode keeps every byte as stored. A missing file and an empty one both give an empty
// string; ReadHomeFile tells them apart by checking for existence first.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Replaces any earlier content. The parent directory must already exist, which is why WriteSession
// creates it first.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

Kvctl::Kvctl() {
  // Below TMPDIR when set, so a runner that owns a folder gets everything back.
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/kvctl-test-XXXXXX";
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  home_ = tmpl;
}

Kvctl::~Kvctl() {
  // The overload with an error code does not throw on a file system error, which would end the
  // whole test program if it left a destructor.
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

Kvctl::Launch::Launch(const Kvctl& kv, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& extraEnv) {
  // Later assignments win: these two defaults, then the object's `env`, then the variables of the
  // single run. A test can therefore override even HOME.
  std::map<std::string, std::string> vars = {{"HOME", kv.home_}, {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
  for (const auto& [k, v] : kv.env) vars[k] = v;
  for (const auto& [k, v] : extraEnv) vars[k] = v;
  for (const auto& [k, v] : vars) envStrings.push_back(k + "=" + v);
  // Pointers are taken only once all strings are in place, because a growing vector moves its
  // strings and would leave earlier pointers dangling. The same holds for the arguments below.
  // Both arrays end in a null pointer, as execve requires.
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  argStrings = {KVCTL_BINARY};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  dir = kv.cwd.empty() ? kv.home_ : kv.cwd;
}

void Kvctl::Launch::Exec() {
  // _exit ends the child without running the exit handlers or flushing the buffers it inherited
  // from the test process. Status 127 thus means the program never started.
  if (chdir(dir.c_str()) != 0) _exit(127);
  execve(argv[0], argv.data(), envp.data());
  _exit(127);
}

pid_t Kvctl::Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv) const {
  // The child works on its own copy of this object after the fork, so it does not matter that the
  // parent destroys the original on return.
  Launch l(*this, args, extraEnv);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) dup2(null, fd);
    l.Exec();
  }
  if (pid < 0) throw std::runtime_error("fork failed");
  return pid;
}

RunResult Kvctl::Run(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& extraEnv,
                     const std::optional<std::string>& stdinText) const {
  Launch l(*this, args, extraEnv);
  int outPipe[2], errPipe[2], inPipe[2];
  if (pipe(outPipe) || pipe(errPipe) || pipe(inPipe)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // The child drops the original descriptors once they are duplicated. If it kept the write end
    // of its own stdin, it would never see end of input there.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) close(fd);
    l.Exec();
  }
  // The parent gives up its copies of the write ends; otherwise the reads below would never report
  // end of file and the loop would not finish.
  close(outPipe[1]);
  close(errPipe[1]);
  close(inPipe[0]);
  if (stdinText) {
    // A child that exits without reading its input would otherwise kill the test process with
    // SIGPIPE; now the write merely fails, and its result is ignored.
    signal(SIGPIPE, SIG_IGN);
    ssize_t ignored = write(inPipe[1], stdinText->data(), stdinText->size());
    (void)ignored;
  }
  // Closing marks the end of input, so a run without `stdinText` reads an empty stdin at once
  // instead of waiting.
  close(inPipe[1]);

  RunResult r;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buf[65536];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(killAfterMs);
  bool killed = false;
  // Both streams are drained together, so a child that fills one pipe cannot block while the other
  // is being read. The loop ends when both have reached end of file.
  while (open > 0) {
    int wait = -1;
    if (killAfterMs > 0 && !killed) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // Clamped at 0 because poll takes a negative timeout as "wait forever", which would disable
      // the limit just as it ran out.
      wait = static_cast<int>(std::max<long long>(0, left.count()));
    }
    int ready = poll(fds, 2, wait);
    if (ready < 0) break;
    if (ready == 0) {
      // poll returns 0 only on a timeout. After the kill the loop goes on without a limit to
      // collect what is still in the pipes.
      kill(pid, SIGKILL);
      killed = true;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so the finished stream stays in the array
        // without waking the loop.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int st = 0;
  waitpid(pid, &st, 0);
  // A signal is reported the way a shell does it: SIGKILL is 9, so a run that was killed gives 128
  // + 9 = 137.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

RunResult Kvctl::RunOnTerminal(const std::vector<std::string>& args, const std::string& prompt,
                                const std::string& answer, int sendSignal) const {
  Launch l(*this, args, {{"TERM", "dumb"}});
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) l.Exec();
  RunResult r;
  bool answered = false;
  char buf[4096];
  while (true) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;  // a hung child fails the test, not the suite
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
    if (!answered && r.out.find(prompt) != std::string::npos) {
      answered = true;
      if (sendSignal != 0) {
        kill(pid, sendSignal);
      } else {
        ssize_t w = write(master, answer.data(), answer.size());
        (void)w;
      }
    }
  }
  termios after{};
  r.terminalEchoAfter = tcgetattr(master, &after) == 0 && (after.c_lflag & ECHO) != 0;
  close(master);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

void Kvctl::WriteSession(const std::string& server, const std::string& token,
                         long long sessionTimeout, long long serverTimeMs) const {
  // A negative time stands for "now", giving a session that has just begun.
  if (serverTimeMs < 0) {
    serverTimeMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  }
  std::filesystem::create_directories(home_ + "/.korvel");
  std::ostringstream s;
  // Keys are written in ascending order without blanks, the layout login produces. Server and
  // token go in unescaped, so they must not contain quotes or backslashes.
  s << R"({"email":"admin@korvel.local","server":")" << server << R"(","serverTime":)" << serverTimeMs
    << R"(,"sessionTimeout":)" << sessionTimeout << R"(,"success":true,"token":")" << token << "\"}";
  WriteText(home_ + "/.korvel/config.json", s.str());
}

std::optional<std::string> Kvctl::ReadHomeFile(const std::string& relative) const {
  std::string path = home_ + "/" + relative;
  if (!std::filesystem::exists(path)) return std::nullopt;
  return ReadText(path);
}

std::string UnusedLoopbackUrl() { return "http://127.0.0.1:" + std::to_string(rawpeer::ClosedPort()); }

std::optional<TlsFiles> MakeCertificate(const std::string& dir, const std::string& altName, bool privateCa) {
  auto openssl = [](std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    return base::RunProcess(base::ProcessSpec(args)).ok();
  };
  TlsFiles f{dir + "/cert.pem", dir + "/key.pem", dir + "/cert.pem"};
  const std::string name = altName.substr(altName.find(':') + 1);
  if (!privateCa) {
    if (!openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name, "-addext",
                  "subjectAltName=" + altName, "-keyout", f.key, "-out", f.cert})) {
      return std::nullopt;
    }
    return f;
  }
  f.ca = dir + "/ca.pem";
  WriteText(dir + "/ext.cnf", "subjectAltName=" + altName + "\n");
  if (!openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Private Test CA",
                "-keyout", dir + "/ca.key", "-out", f.ca}) ||
      !openssl({"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout", f.key, "-out",
                dir + "/server.csr"}) ||
      !openssl({"x509", "-req", "-in", dir + "/server.csr", "-CA", f.ca, "-CAkey", dir + "/ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", dir + "/ext.cnf", "-out", f.cert})) {
    return std::nullopt;
  }
  return f;
}

}  // namespace harness
