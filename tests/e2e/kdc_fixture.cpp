/*
 * Runs a private MIT KDC for a test, along with the tools that set it up. The constructor does all
 * the work: it picks an address and port, writes both configuration files, creates the database
 * and keytab once, then forks krb5kdc and waits until it accepts TCP connections. It doesn't throw
 * on a failed step but leaves a text in error_, so callers check ok() before using anything else.
 * Tools and daemon get the environment from ClientEnv(), which points them at the files in dir_
 * instead of the system's own.
 */
#include "e2e/kdc_fixture.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

namespace e2e {
namespace {

// The result points into `strings`, so that vector must outlive it and stay unchanged until
// execve. The closing null pointer is what execve needs to find the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

std::vector<std::string> envStrings(const std::map<std::string, std::string>& env) {
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

std::string randomText(size_t n) {
  static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::random_device rd;
  std::string s;
  // sizeof counts the terminating zero, hence the minus one: 57 characters, index 0 to 56. None is
  // a space or quote, so the text can stand unquoted in a kadmin command.
  for (size_t i = 0; i < n; ++i) s += alphabet[rd() % (sizeof alphabet - 1)];
  return s;
}

// A port free for both UDP and TCP on `address` right now (0: any port).
int freePort(const std::string& address, int wanted) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    int t = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(wanted));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    // With port 0 the kernel picks the port at bind, and getsockname writes it back into `a`, so
    // the UDP bind below tries that same number.
    if (bind(t, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(t, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      close(t);
      continue;
    }
    int u = socket(AF_INET, SOCK_DGRAM, 0);
    bool free = bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    int port = ntohs(a.sin_port);
    // Both sockets are closed before returning, so another process can still take the port. The
    // constructor copes by starting over with a new choice.
    close(u);
    close(t);
    if (free) return port;
  }
  return 0;
}

bool tcpOpen(const std::string& address, int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

// Returns status -1 when a pipe can't be made, 127 when the program can't be executed, its own
// exit status when it ends normally, and 128 plus the signal number when it is killed, for example
// 137 for SIGKILL.
ToolRun RunTool(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                const std::string& input) {
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = envStrings(env);
  auto argp = pointers(args);
  auto envp = pointers(vars);
  int out[2], in[2];
  ToolRun r;
  if (pipe(out) != 0) return r;
  if (pipe(in) != 0) {
    close(out[0]);
    close(out[1]);
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    // The child must drop its copy of in[1] too, or it would hold its own stdin open and never see
    // the end of input.
    for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  // While the parent holds this write end, the read loop below would never reach end of file.
  close(out[1]);
  close(in[0]);
  // A program that exits without reading its input would otherwise kill the test process with
  // SIGPIPE. The setting stays in force for the whole process.
  signal(SIGPIPE, SIG_IGN);
  ssize_t ignored = write(in[1], input.data(), input.size());
  (void)ignored;
  close(in[1]);
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int st = 0;
  // Waiting comes after the output is drained, since a child blocked on a full pipe would never
  // exit.
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

Kdc::Kdc(std::string serviceHost, std::string realm, bool standardPort)
    : realm_(std::move(realm)), serviceHost_(std::move(serviceHost)) {
  char tmpl[] = "/tmp/kvctl-kdc-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    error_ = "mkdtemp failed";
    return;
  }
  dir_ = tmpl;
  krb5Conf_ = dir_ + "/krb5.conf";
  kdcConf_ = dir_ + "/kdc.conf";
  keytab_ = dir_ + "/http.keytab";
  password_ = randomText(16);

  bool created = false;
  for (int attempt = 0; attempt < 3 && pid_ < 0; ++attempt) {
    if (standardPort) {
      std::random_device rd;
      // Each attempt draws a new address, with both last octets from 1 to 250, so a port 88
      // already taken on one address doesn't block the next try.
      address_ = "127.88." + std::to_string(rd() % 250 + 1) + "." + std::to_string(rd() % 250 + 1);
    }
    port_ = freePort(address_, standardPort ? 88 : 0);
    if (port_ == 0) {
      if (attempt < 2) continue;
      error_ = "no free port on " + address_;
      return;
    }
    std::string p = std::to_string(port_);
    std::string listen = address_ + ":" + p;
    writeText(krb5Conf_, Krb5ConfText());
    writeText(kdcConf_,
              "[kdcdefaults]\n    kdc_listen = " + listen + "\n    kdc_tcp_listen = " + listen + "\n"
              "[realms]\n    " + realm_ + " = {\n"
              "        database_name = " + dir_ + "/principal\n"
              "        key_stash_file = " + dir_ + "/stash\n"
              "        kdc_listen = " + listen + "\n        kdc_tcp_listen = " + listen + "\n"
              "        supported_enctypes = aes256-cts-hmac-sha1-96:normal aes128-cts-hmac-sha1-96:normal\n"
              "    }\n"
              "[logging]\n    kdc = FILE:" + dir_ + "/kdc.log\n");
    // The database doesn't depend on the port, so a retry rewrites only the configuration files
    // and keeps the principals and keytab.
    if (!created) {
      created = true;
      // A throwaway master key for a throwaway database.
      std::string e = run({"/usr/sbin/kdb5_util", "-r", realm_, "create", "-s", "-P", randomText(24)});
      if (!e.empty()) {
        error_ = "kdb5_util: " + e;
        return;
      }
      // Passwords go in on stdin, never on a command line.
      e = run({"/usr/sbin/kadmin.local", "-r", realm_},
              "addprinc -requires_preauth -pw " + password_ + " " + user_ + "@" + realm_ + "\n" +
                  "addprinc -randkey HTTP/" + serviceHost_ + "@" + realm_ + "\n" +
                  "ktadd -k " + keytab_ + " HTTP/" + serviceHost_ + "@" + realm_ + "\n");
      // The keytab is the product of the last command, so its presence is checked besides the exit
      // status.
      if (!e.empty() || !std::filesystem::exists(keytab_)) {
        error_ = "kadmin.local: " + e;
        return;
      }
    }
    // With -n the daemon stays in the foreground, so the forked pid is the KDC itself and Stop()
    // can signal it.
    std::vector<std::string> args = {"/usr/sbin/krb5kdc", "-n", "-r", realm_};
    std::vector<std::string> vars = envStrings(ClientEnv());
    auto argp = pointers(args);
    auto envp = pointers(vars);
    std::string logPath = dir_ + "/krb5kdc.out";
    pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test that crashed
      int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        dup2(fd, 1);
        dup2(fd, 2);
        close(fd);
      }
      int null = open("/dev/null", O_RDONLY);
      if (null >= 0) dup2(null, 0);
      execve(argp[0], argp.data(), envp.data());
      _exit(127);
    }
    pid_ = pid;
    bool up = false;
    // Up to 200 tries with 25 ms between them, about five seconds. An exited daemon ends the wait
    // early and leads to the next attempt.
    for (int i = 0; i < 200 && !up; ++i) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) break;  // exited: port taken meanwhile, try another
      up = tcpOpen(address_, port_);
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (!up) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  // Reached with pid_ still negative only when no attempt came up; the daemon's captured output
  // then becomes the error text.
  if (pid_ < 0) error_ = "krb5kdc did not start: " + [this] {
    std::ifstream f(dir_ + "/krb5kdc.out");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }();
}

Kdc::~Kdc() {
  // The daemon has to be gone before its directory is removed. The error_code overload keeps a
  // failed removal from throwing out of the destructor.
  Stop();
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

// Can be called repeatedly, as the destructor does after a test's own call. Waiting for the exit
// means the port is closed on return.
void Kdc::Stop() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Kdc::Krb5ConfText() const {
  std::string kdc = port_ == 88 ? address_ : address_ + ":" + std::to_string(port_);
  return "[libdefaults]\n"
         "    default_realm = " + realm_ + "\n"
         "    dns_lookup_kdc = false\n    dns_lookup_realm = false\n"
         "    dns_canonicalize_hostname = false\n    rdns = false\n"
         "[realms]\n    " + realm_ + " = {\n        kdc = " + kdc + "\n        admin_server = " + kdc + "\n    }\n";
}

std::map<std::string, std::string> Kdc::ClientEnv() const {
  return {{"KRB5_CONFIG", krb5Conf_},
          {"KRB5_KDC_PROFILE", kdcConf_},
          {"KRB5RCACHEDIR", dir_},
          {"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}};
}

bool Kdc::Kinit(const std::string& ccachePath) const {
  auto env = ClientEnv();
  // kinit takes the cache location from this variable, so the tickets land in `ccachePath` and not
  // in the default cache.
  env["KRB5CCNAME"] = "FILE:" + ccachePath;
  return RunTool({"/usr/bin/kinit", user_ + "@" + realm_}, env, password_ + "\n").status == 0;
}

// An empty string means success; a failure gives the status and output, such as "exit 1: ...".
std::string Kdc::run(const std::vector<std::string>& argv, const std::string& input) const {
  ToolRun r = RunTool(argv, ClientEnv(), input);
  return r.status == 0 ? "" : "exit " + std::to_string(r.status) + ": " + r.output;
}

}  // namespace e2e
