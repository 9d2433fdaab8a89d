#include "e2e/sshd_fixture.hpp"

#include "cli/raw_peer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace e2e {
namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kStateDir = "/var/lib/kvctl-e2e";

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool writeText(const std::string& path, const std::string& text, mode_t mode) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = fchmod(fd, mode) == 0 && ok;
  return close(fd) == 0 && ok;
}

// Runs a program (no shell) with optional input; its output is returned
// through `out` (stdout and stderr together).
int runProgram(const std::vector<std::string>& args, const std::string& input, std::string& out) {
  int inPipe[2], outPipe[2];
  if (pipe2(inPipe, O_CLOEXEC) != 0 || pipe2(outPipe, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(outPipe[1], 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(inPipe[0]);
  close(outPipe[1]);
  if (!input.empty()) {
    ssize_t ignored = write(inPipe[1], input.data(), input.size());
    (void)ignored;
  }
  close(inPipe[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(outPipe[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(outPipe[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string randomWord(size_t length) {
  static constexpr char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::ifstream urandom("/dev/urandom", std::ios::binary);
  std::string out;
  while (out.size() < length) {
    unsigned char c = static_cast<unsigned char>(urandom.get());
    if (c < 252) out += kChars[c % (sizeof kChars - 1)];
  }
  return out;
}

bool bannerSeen(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  int fd = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage a{};
  socklen_t len = 0;
  if (v6) {
    auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
    a6->sin6_family = AF_INET6;
    a6->sin6_addr = in6addr_loopback;
    a6->sin6_port = htons(static_cast<uint16_t>(port));
    len = sizeof *a6;
  } else {
    auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
    a4->sin_family = AF_INET;
    a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a4->sin_port = htons(static_cast<uint16_t>(port));
    len = sizeof *a4;
  }
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), len) == 0) {
    pollfd p{fd, POLLIN, 0};
    char buf[4] = {0};
    ok = poll(&p, 1, 2000) == 1 && read(fd, buf, 4) == 4 && std::string(buf, 4) == "SSH-";
  }
  close(fd);
  return ok;
}

// One process at a time creates the user, sets its password and sudo rule.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }

 private:
  int fd_ = -1;
};

// The test user's password is random, made once per machine and kept
// root-only, so the account never has a password that anyone could read.
std::string ensureUser(const std::string& user, std::string& password, std::string& home) {
  mkdir(kStateDir, 0700);
  FileLock lock(std::string(kStateDir) + "/user.lock");
  std::string out;
  bool created = false;
  if (getpwnam(user.c_str()) == nullptr) {
    if (runProgram({"/usr/sbin/useradd", "-m", "-s", "/bin/sh", user}, "", out) != 0) return "useradd " + user + ": " + out;
    created = true;
  }
  const std::string pwFile = std::string(kStateDir) + "/" + user + ".password";
  password = readText(pwFile);
  if (password.empty()) {
    password = randomWord(20);
    if (!writeText(pwFile, password, 0600)) return "cannot write " + pwFile;
    created = true;
  }
  out.clear();
  // chpasswd is slow (a deliberate hash); only a new user or password needs it.
  if (created && runProgram({"/usr/sbin/chpasswd"}, user + ":" + password + "\n", out) != 0) return "chpasswd: " + out;
  const std::string rule = user + " ALL=(ALL) NOPASSWD: ALL\n";
  const std::string sudoers = "/etc/sudoers.d/kvctl-e2e-" + user;
  if (readText(sudoers) != rule && !writeText(sudoers, rule, 0440)) return "cannot write " + sudoers;
  struct passwd* pw = getpwnam(user.c_str());
  if (pw == nullptr) return "user " + user + " is missing after useradd";
  home = pw->pw_dir;
  mkdir("/run/sshd", 0755);  // sshd's privilege separation folder
  return "";
}

}  // namespace

std::string Sshd::SkipReason() {
  if (geteuid() != 0) return "the sshd fixture creates a test user and needs root";
  if (access(kSshd, X_OK) != 0) return std::string(kSshd) + " is not installed (scripts/install-deps)";
  if (access("/usr/bin/ssh-keygen", X_OK) != 0) return "ssh-keygen is not installed";
  return "";
}

Sshd::~Sshd() { Stop(); }

std::string Sshd::Start(const std::string& operatorHome) {
  if (std::string why = SkipReason(); !why.empty()) return why;
  if (std::string e = ensureUser(user_, password_, userHome_); !e.empty()) return e;

  char tmpl[] = "/tmp/kvctl-sshd-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return "mkdtemp failed";
  dir_ = tmpl;
  chmod(dir_.c_str(), 0755);  // sshd reads authorized_keys as the user
  std::string out;
  const std::string hostKey = dir_ + "/host_ed25519_key";
  keyPath_ = dir_ + "/id_ed25519";
  if (runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "kvctl-e2e-host", "-f", hostKey}, "", out) != 0 ||
      runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", user_, "-f", keyPath_}, "", out) != 0) {
    return "ssh-keygen: " + out;
  }
  if (!writeText(dir_ + "/authorized_keys", readText(keyPath_ + ".pub"), 0644)) return "cannot write authorized_keys";

  std::string lastLog;
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = rawpeer::ClosedPort();
    if (port_ <= 0) return "no free loopback port";
    const std::string config = dir_ + "/sshd_config";
    std::ostringstream c;
    c << "Port " << port_ << "\nListenAddress " << listen_ << "\nHostKey " << hostKey << "\nPidFile " << dir_
      << "/sshd.pid\nAuthorizedKeysFile " << dir_ << "/authorized_keys\n"
      << "PubkeyAuthentication yes\nPasswordAuthentication yes\nKbdInteractiveAuthentication no\n"
      << "UsePAM no\nStrictModes no\nPermitRootLogin no\nAllowUsers " << user_ << "\nUseDNS no\n"
      << "MaxStartups 50\nMaxSessions 20\nLogLevel VERBOSE\n" << extraConfig_;
    if (!writeText(config, c.str(), 0600)) return "cannot write " + config;

    const std::string log = dir_ + "/sshd.log";
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the test process
      int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      int nullFd = open("/dev/null", O_RDONLY);
      dup2(nullFd, 0);
      dup2(logFd, 1);
      dup2(logFd, 2);
      execl(kSshd, kSshd, "-D", "-e", "-f", config.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      int st = 0;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        exited = true;
        pid_ = -1;
        break;
      }
      if (bannerSeen(listen_, port_)) {
        const std::string pub = readText(hostKey + ".pub");
        std::istringstream words(pub);
        std::string type, key;
        words >> type >> key;
        knownHostsLine_ = "[" + listen_ + "]:" + std::to_string(port_) + " " + type + " " + key;
        return TrustIn(operatorHome);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    lastLog = Log();
    if (!exited) {
      Stop();
      return "sshd did not answer on port " + std::to_string(port_) + ": " + lastLog;
    }
    // Most likely another process took the port between probe and start.
  }
  return "sshd would not start: " + lastLog;
}

void Sshd::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    dir_.clear();
  }
}

std::string Sshd::PrivateKeyPem() const { return readText(keyPath_); }

std::string Sshd::Log() const { return dir_.empty() ? "" : readText(dir_ + "/sshd.log"); }

std::string Sshd::TrustIn(const std::string& operatorHome) const {
  const std::string sshDir = operatorHome + "/.ssh";
  mkdir(sshDir.c_str(), 0700);
  std::ofstream out(sshDir + "/known_hosts", std::ios::app);
  out << knownHostsLine_ << "\n";
  return out ? "" : "cannot write " + sshDir + "/known_hosts";
}

std::string Sshd::WrongKnownHostsLine() const {
  const std::string other = dir_ + "/other_host_key";
  std::string out;
  if (access(other.c_str(), F_OK) != 0) {
    runProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other}, "", out);
  }
  std::istringstream words(readText(other + ".pub"));
  std::string type, key;
  words >> type >> key;
  return "[" + listen_ + "]:" + std::to_string(port_) + " " + type + " " + key;
}

UserHomeLock::UserHomeLock() {
  mkdir(kStateDir, 0700);
  fd_ = open((std::string(kStateDir) + "/home.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ >= 0) flock(fd_, LOCK_EX);
}

UserHomeLock::~UserHomeLock() {
  if (fd_ >= 0) close(fd_);
}

}  // namespace e2e
