#include "net/ssh_client.hpp"

#include <libssh/libssh.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/base64.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "base/host_limits.hpp"
#include "base/strings.hpp"
#include "net/host_address.hpp"

namespace net {
namespace {

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] { ssh_init(); });
}

std::string baseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The key body of an "OPENSSH PRIVATE KEY" block names its cipher right
// after the magic; anything but "none" needs a passphrase.
bool opensshKeyEncrypted(const std::string& text) {
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
  size_t b = text.find(begin);
  if (b == std::string::npos) return false;
  size_t e = text.find("-----END", b + begin.size());
  std::string body;
  for (size_t i = b + begin.size(); i < std::min(e, text.size()); ++i) {
    if (!std::isspace(static_cast<unsigned char>(text[i]))) body += text[i];
  }
  std::string raw = base::Base64Decode(body);
  const std::string magic("openssh-key-v1\0", 15);
  if (raw.size() < magic.size() + 4 || raw.compare(0, magic.size(), magic) != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(raw.data()) + magic.size();
  uint32_t len = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  if (raw.size() < magic.size() + 4 + len) return false;
  return raw.compare(magic.size() + 4, len, "none") != 0;
}

}  // namespace

std::string KnownHostsPath() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return "";
  return std::string(home) + "/.ssh/known_hosts";
}

std::string PrivateKeyProblem(const std::string& keyText) {
  initOnce();
  ssh_key key = nullptr;
  if (ssh_pki_import_privkey_base64(keyText.c_str(), nullptr, nullptr, nullptr, &key) == SSH_OK) {
    ssh_key_free(key);
    return "";
  }
  if (keyText.find("-----BEGIN") == std::string::npos) return "ssh: no key found";
  if (keyText.find("ENCRYPTED") != std::string::npos || opensshKeyEncrypted(keyText)) {
    return "ssh: this private key is passphrase protected";
  }
  return "ssh: the key could not be parsed (unsupported type or damaged)";
}

std::string ShellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

using Clock = std::chrono::steady_clock;

namespace {

// Outcome of waiting for bytes on a channel.
enum class Wait { Data, Eof, Error, Idle, Deadline, TooMuch };

// The idle time-out, the deadline and the output limit of one exchange;
// bytes of both streams count toward the limit.
struct ExchangeLimits {
  std::chrono::milliseconds idle;
  std::optional<Clock::time_point> deadline;
  size_t limit = 0;
  size_t used = 0;
};

std::string tooMuchText(size_t limit) {
  return "the host sent more than " + std::to_string(limit >> 20) +
         " MiB of output (limit KV_HOST_OUTPUT_LIMIT_MIB); reading stopped";
}

// The tail of a handshake error when the host fell silent.
std::string silentText(long seconds) {
  return " (no answer from the host for " + base::FormatDuration(std::chrono::seconds(seconds)) +
         " during the SSH handshake; timed out)";
}

std::string idleText(const std::chrono::milliseconds& idle) {
  return "no data from the host for " + base::FormatDuration(idle) +
         " (idle time-out, KV_IDLE_TIMEOUT_SECONDS); timed out";
}
const char* const kDeadlineText = "the per-host time-out ran out; timed out";

// The longest a host may stay silent from the TCP connect to the end of
// authentication, whoever asks; a caller's time-out may only shorten it.
constexpr std::chrono::seconds kHandshakeSilence{30};

}  // namespace

// The socket made for one connection, known by its inode as well as its
// number: once closed, the number may belong to another thread's socket.
struct OwnSocket {
  int fd = -1;
  dev_t dev = 0;
  ino_t ino = 0;

  void take(int s) {
    struct stat st {};
    fd = fstat(s, &st) == 0 ? s : -1;
    dev = st.st_dev;
    ino = st.st_ino;
  }
  // Closes the socket unless it has been closed already.
  void close() {
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino) ::close(fd);
    fd = -1;
  }
};

struct SshClient::Impl {
  ssh_session session = nullptr;
  bool connected = false;
  // libssh closes a socket it was handed when an exchange fails and when
  // it is freed still holding it, but ssh_disconnect lets go of it open:
  // closed here after the session, only if libssh has not.
  OwnSocket socket;
  FailureKind failure = FailureKind::None;
  std::optional<Clock::time_point> deadline;
  size_t outputLimit = 0;
  std::chrono::milliseconds idle{600000};

  std::string lastError() const { return session ? ssh_get_error(session) : "no session"; }

  void close() {
    if (session == nullptr) return;
    if (connected) ssh_disconnect(session);
    ssh_free(session);
    socket.close();
    session = nullptr;
    connected = false;
  }

  // Records the kind and returns the text, for one-line failure returns.
  std::string fail(FailureKind kind, std::string text) {
    failure = kind;
    return text;
  }
  // A time limit ran out: the connection is of no further use.
  std::string timedOut(std::string text) {
    close();
    return fail(FailureKind::Timeout, std::move(text));
  }
  // A broken or stalled SCP exchange.
  std::string scpFailed(const std::string& error, Wait why) {
    if (why == Wait::Idle) return timedOut(error + " (" + idleText(idle) + ")");
    if (why == Wait::Deadline) return timedOut(error + " (" + kDeadlineText + ")");
    if (why == Wait::TooMuch) {
      close();
      return fail(FailureKind::LocalResource, error + " (" + tooMuchText(outputLimit) + ")");
    }
    return fail(FailureKind::Protocol, error);
  }
};

namespace {

// A session channel that closes itself.
struct Channel {
  ssh_channel ch = nullptr;
  explicit Channel(ssh_session s) : ch(ssh_channel_new(s)) {}
  ~Channel() {
    if (ch == nullptr) return;
    if (ssh_channel_is_open(ch)) ssh_channel_close(ch);
    ssh_channel_free(ch);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
};

// Drops what the remote wrote on standard error, so that it cannot pile up
// in memory while standard output is read; a bounded amount per call, so
// that a host writing without end cannot hold us here. The bytes count
// toward the limit. True when something arrived.
bool drainStderr(ssh_channel ch, ExchangeLimits& l) {
  char buf[16384];
  size_t got = 0;
  int n = 0;
  while (got < (1u << 20) && (n = ssh_channel_read_nonblocking(ch, buf, sizeof buf, 1)) > 0) {
    got += static_cast<size_t>(n);
  }
  l.used += got;
  return got > 0;
}

bool writeAll(ssh_channel ch, const char* data, size_t size) {
  while (size > 0) {
    int n = ssh_channel_write(ch, data, static_cast<uint32_t>(std::min<size_t>(size, 32768)));
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Reads up to `size` bytes of standard output, waiting in short slices so
// that the idle time-out, the deadline and standard error are seen to.
Wait readSome(ssh_channel ch, char* data, size_t size, ExchangeLimits& l, int& got) {
  auto lastByte = Clock::now();
  for (;;) {
    int n = ssh_channel_read_timeout(ch, data, static_cast<uint32_t>(std::min<size_t>(size, 65536)), 0, 200);
    if (n == SSH_ERROR) return Wait::Error;
    if (n > 0) {
      got = n;
      return Wait::Data;
    }
    if (ssh_channel_is_eof(ch) || ssh_channel_is_closed(ch)) return Wait::Eof;
    auto now = Clock::now();
    if (drainStderr(ch, l)) lastByte = now;
    if (l.used > l.limit) return Wait::TooMuch;
    if (l.deadline && now >= *l.deadline) return Wait::Deadline;
    if (now - lastByte >= l.idle) return Wait::Idle;
  }
}


}  // namespace
namespace {

// Exact reads for the SCP protocol, bounded by the idle time-out and the
// deadline; `why` says what went wrong when false.
bool readExact(ssh_channel ch, char* data, size_t size, ExchangeLimits& l, Wait& why) {
  while (size > 0) {
    int n = 0;
    why = readSome(ch, data, size, l, n);
    if (why != Wait::Data) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One protocol line (without its newline).
bool readLine(ssh_channel ch, std::string& line, ExchangeLimits& l, Wait& why) {
  line.clear();
  char c = 0;
  while (line.size() < 8192) {
    if (!readExact(ch, &c, 1, l, why)) return false;
    if (c == '\n') return true;
    line += c;
  }
  why = Wait::Error;
  return false;
}

std::string openExec(Channel& c, ssh_session s, const std::string& command) {
  if (c.ch == nullptr || ssh_channel_open_session(c.ch) != SSH_OK) {
    return std::string("ssh: could not open a session: ") + ssh_get_error(s);
  }
  if (ssh_channel_request_exec(c.ch, command.c_str()) != SSH_OK) {
    return std::string("ssh: could not start the remote command: ") + ssh_get_error(s);
  }
  return "";
}

// A TCP connection to host:port made here, so that its failure is known by
// errno and not by libssh's message. Returns the socket, or -1 with `kind`
// and `error` set.
int dialTcp(const std::string& host, int port, std::optional<std::chrono::milliseconds> timeout,
            FailureKind& kind, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    kind = rc == EAI_MEMORY ? FailureKind::LocalResource : FailureKind::Unreachable;
    error = "lookup " + host + ": " + gai_strerror(rc);
    return -1;
  }
  const auto until = timeout ? std::optional<Clock::time_point>(Clock::now() + *timeout) : std::nullopt;
  int err = 0;
  bool timedOut = false;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    int s = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (s < 0) {
      err = errno;
      continue;
    }
    if (connect(s, a->ai_addr, a->ai_addrlen) != 0 && errno != EINPROGRESS) {
      err = errno;
      ::close(s);
      continue;
    }
    pollfd p{s, POLLOUT, 0};
    int waitMs = -1;
    if (until) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*until - Clock::now()).count();
      waitMs = left > 0 ? static_cast<int>(left) : 0;
    }
    int ready;
    do {
      ready = poll(&p, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    socklen_t len = sizeof err;
    if (ready == 0) {
      timedOut = true;
      err = ETIMEDOUT;
    } else if (ready < 0 || getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
      err = errno;
    }
    if (ready > 0 && err == 0) {
      fcntl(s, F_SETFL, fcntl(s, F_GETFL) & ~O_NONBLOCK);
      fd = s;
    } else {
      ::close(s);
    }
  }
  freeaddrinfo(found);
  if (fd >= 0) return fd;
  switch (err) {
    case ETIMEDOUT:
      kind = FailureKind::Timeout;
      break;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
      kind = FailureKind::LocalResource;
      break;
    default:
      kind = FailureKind::Unreachable;
  }
  char buf[256];
  error = strerror_r(err, buf, sizeof buf);
  if (timedOut) error += " (timed out)";
  return -1;
}

}  // namespace

SshClient::SshClient() : impl_(std::make_unique<Impl>()) { initOnce(); }

SshClient::~SshClient() { Close(); }

bool SshClient::Connected() const { return impl_->connected; }

FailureKind SshClient::LastFailure() const { return impl_->failure; }

void SshClient::Close() { impl_->close(); }

std::string SshClient::Connect(const SshConnectOptions& o) {
  impl_->close();
  impl_->failure = FailureKind::None;
  impl_->deadline = o.deadline;
  impl_->outputLimit = o.outputLimit != 0 ? o.outputLimit : base::HostOutputLimitBytes();
  impl_->idle = base::IdleTimeout();
  // Keys are checked before anything goes on the network.
  for (const auto& m : o.auth) {
    if (m.kind != SshAuthMethod::Kind::PrivateKey) continue;
    std::string problem = PrivateKeyProblem(m.secret);
    if (!problem.empty()) return impl_->fail(FailureKind::LocalResource, kInvalidPrivateKey + problem);
  }
  // Brackets around an IPv6 literal are for people, not for the resolver
  // or the known-hosts look-up.
  const std::string host = BareHost(o.host);
  const std::string addr = ShownAddress(o.host, o.port);

  // The connect time-out when given, else the handshake bound, and never
  // more than the idle time-out; the deadline shortens both.
  std::chrono::milliseconds connectLimit = std::min<std::chrono::milliseconds>(
      std::chrono::milliseconds(o.connectTimeout.value_or(kHandshakeSilence)), kHandshakeSilence);
  connectLimit = std::min<std::chrono::milliseconds>(connectLimit, impl_->idle);
  std::chrono::milliseconds handshakeLimit = connectLimit;
  if (o.deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*o.deadline - Clock::now());
    if (left.count() <= 0) return impl_->fail(FailureKind::Timeout, "ssh: connect to " + addr + ": " + kDeadlineText);
    connectLimit = std::min(connectLimit, left);
    handshakeLimit = std::min(handshakeLimit, left);
  }

  FailureKind dialKind = FailureKind::None;
  std::string dialError;
  int fd = dialTcp(host, o.port, connectLimit, dialKind, dialError);
  if (fd < 0) return impl_->fail(dialKind, "ssh: connect to " + addr + ": " + dialError);

  impl_->session = ssh_new();
  ssh_session s = impl_->session;
  if (s == nullptr) {
    ::close(fd);
    return impl_->fail(FailureKind::LocalResource, "ssh: could not create a session");
  }

  const std::string knownHosts = o.knownHostsFile.empty() ? KnownHostsPath() : o.knownHostsFile;
  // libssh would otherwise look up the home directory in the password
  // database; the operator's HOME decides here, as for the session file.
  const std::string knownHostsOpt = knownHosts.empty() ? "/nonexistent/.ssh/known_hosts" : knownHosts;
  unsigned int port = static_cast<unsigned int>(o.port);
  bool processConfig = false;
  long timeoutSec = std::max<long>(1, static_cast<long>((handshakeLimit.count() + 999) / 1000));
  if (ssh_options_set(s, SSH_OPTIONS_HOST, host.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_USER, o.user.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, knownHostsOpt.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeoutSec) != SSH_OK) {
    std::string why = impl_->lastError();
    std::string e = "ssh: invalid connection settings for " + addr + (why.empty() ? "" : ": " + why);
    ::close(fd);
    impl_->close();
    return impl_->fail(FailureKind::LocalResource, e);
  }
  // Set last: from here on close() sees to the socket with the session.
  socket_t sock = fd;
  impl_->socket.take(fd);
  if (ssh_options_set(s, SSH_OPTIONS_FD, &sock) != SSH_OK) {
    impl_->close();
    return impl_->fail(FailureKind::LocalResource, "ssh: could not hand the connection to the SSH library");
  }

  const auto handshakeStart = Clock::now();
  if (ssh_connect(s) != SSH_OK) {
    std::string text = impl_->lastError();
    // libssh gives no code for a time-out; the time spent tells it.
    bool late = Clock::now() - handshakeStart >= std::chrono::seconds(timeoutSec) - std::chrono::milliseconds(50);
    std::string e = "ssh: connect to " + addr + ": " + text + (late ? silentText(timeoutSec) : "");
    impl_->close();
    return impl_->fail(late ? FailureKind::Timeout : FailureKind::Protocol, e);
  }
  impl_->connected = true;

  std::string refused;
  switch (ssh_session_is_known_server(s)) {
    case SSH_KNOWN_HOSTS_OK:
      break;
    case SSH_KNOWN_HOSTS_CHANGED:
      refused = "the host key has changed since it was recorded in " + knownHosts +
                " (possible impersonation); refusing to connect";
      break;
    case SSH_KNOWN_HOSTS_OTHER:
      refused = "the host offered a key of another type than the one recorded in " + knownHosts +
                "; refusing to connect";
      break;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      refused = "the host is not listed in " + (knownHosts.empty() ? std::string("known_hosts (HOME is not set)") : knownHosts) +
                " (unknown host key); refusing to connect";
      break;
    default:
      refused = impl_->lastError();
      break;
  }
  if (!refused.empty()) {
    impl_->close();
    return impl_->fail(FailureKind::HostKey, "ssh: host key verification failed for " + addr + ": " + refused);
  }

  std::string tried;
  for (const auto& m : o.auth) {
    int rc = SSH_AUTH_DENIED;
    const auto authStart = Clock::now();
    if (m.kind == SshAuthMethod::Kind::PrivateKey) {
      tried += tried.empty() ? "publickey" : " publickey";
      ssh_key key = nullptr;
      if (ssh_pki_import_privkey_base64(m.secret.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
        impl_->close();
        return impl_->fail(FailureKind::LocalResource, kInvalidPrivateKey + PrivateKeyProblem(m.secret));
      }
      rc = ssh_userauth_publickey(s, nullptr, key);
      ssh_key_free(key);
    } else {
      tried += tried.empty() ? "password" : " password";
      rc = ssh_userauth_password(s, nullptr, m.secret.c_str());
    }
    if (rc == SSH_AUTH_SUCCESS) return "";
    if (rc == SSH_AUTH_ERROR) {
      // Not a refusal: the exchange itself broke (or stalled) while logging in.
      bool late = Clock::now() - authStart >= std::chrono::seconds(timeoutSec) - std::chrono::milliseconds(50);
      std::string e = "ssh: unable to authenticate as " + o.user + " on " + addr + ": " + impl_->lastError() +
                      (late ? silentText(timeoutSec) : "");
      impl_->close();
      return impl_->fail(late ? FailureKind::Timeout : FailureKind::Protocol, e);
    }
  }
  impl_->close();
  return impl_->fail(FailureKind::Authentication, "ssh: unable to authenticate as " + o.user + " on " + addr +
                                                      ", attempted methods [" + (tried.empty() ? "none" : tried) +
                                                      "], no supported methods remain");
}

SshCommandResult SshClient::Run(const std::string& command) { return Run(command, nullptr); }

SshCommandResult SshClient::Run(const std::string& command, const std::function<void(std::string_view)>& onOutput) {
  SshCommandResult r;
  ExchangeLimits limits{impl_->idle, impl_->deadline, impl_->outputLimit};
  auto take = [&](const char* data, size_t n) {
    limits.used += n;
    if (onOutput) onOutput(std::string_view(data, n));
    else r.output.append(data, n);
  };
  auto fail = [&](FailureKind kind, std::string text) {
    r.error = impl_->fail(kind, std::move(text));
    r.kind = kind;
    return r;
  };
  if (!impl_->connected) return fail(FailureKind::Protocol, "ssh: not connected");
  ssh_session s = impl_->session;
  {
    Channel c(s);
    std::string e = openExec(c, s, command);
    if (!e.empty()) return fail(FailureKind::Protocol, e);
    r.started = true;
    ssh_channel_send_eof(c.ch);
    char buf[16384];
    for (;;) {
      int n = 0;
      Wait w = readSome(c.ch, buf, sizeof buf, limits, n);
      if (w == Wait::Eof) break;
      if (w == Wait::Error) {
        return fail(FailureKind::Protocol, std::string("ssh: reading the command output failed: ") + ssh_get_error(s));
      }
      if (w == Wait::Idle || w == Wait::Deadline) {
        std::string why = w == Wait::Idle ? idleText(impl_->idle) : kDeadlineText;
        r.error = "ssh: " + why;
        r.kind = FailureKind::Timeout;
        break;
      }
      if (w == Wait::Data) {
        const size_t room = limits.limit > limits.used ? limits.limit - limits.used : 0;
        const size_t keep = std::min(room, static_cast<size_t>(n));
        take(buf, keep);
        if (keep < static_cast<size_t>(n)) limits.used = limits.limit + 1;
        else drainStderr(c.ch, limits);
      }
      if (w == Wait::TooMuch || limits.used > limits.limit) {
        r.error = "ssh: " + tooMuchText(limits.limit);
        r.kind = FailureKind::LocalResource;
        break;
      }
    }
    if (r.error.empty()) {
      r.exitStatus = ssh_channel_get_exit_status(c.ch);
      return r;
    }
  }
  // The remote side may still be writing: the connection goes, so that
  // nothing more is read or held.
  impl_->close();
  impl_->failure = r.kind;
  return r;
}

std::string SshClient::ScpPut(const std::string& localPath, const std::string& remotePath, int mode) {
  if (!impl_->connected) return impl_->fail(FailureKind::Protocol, "ssh: not connected");
  int fd = open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return impl_->fail(FailureKind::LocalResource, base::OsError("open", localPath));
  struct FdGuard {
    int fd;
    ~FdGuard() { ::close(fd); }
  } guard{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) return impl_->fail(FailureKind::LocalResource, base::OsError("stat", localPath));
  if (!S_ISREG(st.st_mode)) return impl_->fail(FailureKind::LocalResource, localPath + " is not a regular file");

  ssh_session s = impl_->session;
  ExchangeLimits limits{impl_->idle, impl_->deadline, impl_->outputLimit};
  std::string e;
  Wait why = Wait::Data;
  {
    Channel c(s);
    auto readAck = [&](const std::string& what) -> std::string {
      char a = 0;
      if (!readExact(c.ch, &a, 1, limits, why)) return "scp: " + what + ": the connection closed without an answer";
      if (a == 0) return "";
      std::string msg;
      if ((a == 1 || a == 2) && readLine(c.ch, msg, limits, why)) return "scp: " + msg;
      why = Wait::Error;
      return "scp: " + what + ": unexpected answer from the remote scp";
    };
    auto sent = [&](const char* p, size_t n) {
      if (writeAll(c.ch, p, n)) return true;
      e = std::string("scp: sending the file failed: ") + ssh_get_error(s);
      why = Wait::Error;
      return false;
    };
    e = openExec(c, s, "scp -t " + ShellQuote(remotePath));
    if (!e.empty()) return impl_->fail(FailureKind::Protocol, e);
    if (e = readAck("start"); e.empty()) {
      char header[64];
      std::snprintf(header, sizeof header, "C%04o %lld ", mode & 07777, static_cast<long long>(st.st_size));
      std::string line = header + baseName(remotePath) + "\n";
      if (sent(line.data(), line.size())) e = readAck(remotePath);
    }
    char buf[65536];
    off_t left = e.empty() ? st.st_size : 0;
    while (left > 0 && e.empty()) {
      if (impl_->deadline && Clock::now() >= *impl_->deadline) {
        why = Wait::Deadline;
        e = "scp: " + remotePath + ": " + kDeadlineText;
        break;
      }
      ssize_t n = read(fd, buf, static_cast<size_t>(std::min<off_t>(left, sizeof buf)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return impl_->fail(FailureKind::LocalResource, base::OsError("read", localPath));
      if (n == 0) return impl_->fail(FailureKind::LocalResource, "read " + localPath + ": the file shrank while it was copied");
      if (!sent(buf, static_cast<size_t>(n))) break;
      left -= n;
      drainStderr(c.ch, limits);
    }
    if (e.empty() && sent("\0", 1)) e = readAck(remotePath);
    if (e.empty()) {
      ssh_channel_send_eof(c.ch);
      return "";
    }
  }
  return impl_->scpFailed(e, why);
}

std::string SshClient::ScpGet(const std::string& remotePath, const std::string& localPath) {
  if (!impl_->connected) return impl_->fail(FailureKind::Protocol, "ssh: not connected");
  ssh_session s = impl_->session;
  ExchangeLimits limits{impl_->idle, impl_->deadline, impl_->outputLimit};
  Wait why = Wait::Data;
  std::string e;
  {
    Channel c(s);
    e = openExec(c, s, "scp -f " + ShellQuote(remotePath));
    if (!e.empty()) return impl_->fail(FailureKind::Protocol, e);
    auto ack = [&]() {
      if (writeAll(c.ch, "\0", 1)) return true;
      e = std::string("scp: ") + ssh_get_error(s);
      why = Wait::Error;
      return false;
    };
    if (!ack()) return impl_->scpFailed(e, why);

    std::string line;
    for (;;) {
      if (!readLine(c.ch, line, limits, why)) {
        return impl_->scpFailed("scp: " + remotePath + ": the connection closed without an answer", why);
      }
      if (!line.empty() && (line[0] == 1 || line[0] == 2)) {
        return impl_->fail(FailureKind::RemoteCommand, "scp: " + line.substr(1));
      }
      if (!line.empty() && line[0] == 'T') {  // times, only with -p; acknowledged and ignored
        if (!ack()) return impl_->scpFailed(e, why);
        continue;
      }
      break;
    }
    unsigned mode = 0;
    unsigned long long size = 0;
    int nameAt = 0;
    if (line.empty() || line[0] != 'C' || std::sscanf(line.c_str(), "C%o %llu %n", &mode, &size, &nameAt) < 2 ||
        nameAt == 0) {
      return impl_->fail(FailureKind::Protocol, "scp: " + remotePath + ": unexpected answer from the remote scp");
    }
    // The host declares the size; a size the destination cannot take is
    // refused before a byte is written.
    const std::string folder = localPath.find('/') == std::string::npos ? "." : localPath.substr(0, localPath.rfind('/') + 1);
    struct statvfs fsInfo {};
    if (statvfs(folder.c_str(), &fsInfo) == 0) {
      unsigned long long freeBytes = static_cast<unsigned long long>(fsInfo.f_bavail) * fsInfo.f_frsize;
      if (size > freeBytes) {
        return impl_->fail(FailureKind::LocalResource,
                           "scp: " + remotePath + ": the host declares " + std::to_string(size) + " bytes but " +
                               folder + " has only " + std::to_string(freeBytes) + " bytes free; nothing was copied");
      }
    }
    if (!ack()) return impl_->scpFailed(e, why);

    // Complete or absent: the final name appears only once every byte arrived.
    base::AtomicFile file(localPath, 0666, true);
    if (!file.Error().empty()) return impl_->fail(FailureKind::LocalResource, file.Error());
    char buf[65536];
    unsigned long long left = size;
    while (left > 0) {
      size_t want = static_cast<size_t>(std::min<unsigned long long>(left, sizeof buf));
      int n = 0;
      why = readSome(c.ch, buf, want, limits, n);
      if (why != Wait::Data) {
        return impl_->scpFailed("scp: " + remotePath + ": the connection closed before the whole file arrived", why);
      }
      if (!file.Write(buf, static_cast<size_t>(n))) return impl_->fail(FailureKind::LocalResource, file.Error());
      left -= static_cast<unsigned long long>(n);
      drainStderr(c.ch, limits);
    }
    char a = 0;
    if (!readExact(c.ch, &a, 1, limits, why) || a != 0) {
      if (why == Wait::Data) why = Wait::Error;
      return impl_->scpFailed("scp: " + remotePath + ": the copy did not end cleanly", why);
    }
    if (std::string err = file.Commit(); !err.empty()) return impl_->fail(FailureKind::LocalResource, err);
    writeAll(c.ch, "\0", 1);
    return "";
  }
}

}  // namespace net
