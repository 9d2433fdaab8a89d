#include "net/ssh_client.hpp"

#include <libssh/libssh.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base64.hpp"
#include "core/files.hpp"
#include "core/strings.hpp"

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
  std::string raw = core::Base64Decode(body);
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

struct SshClient::Impl {
  ssh_session session = nullptr;
  bool connected = false;

  std::string lastError() const { return session ? ssh_get_error(session) : "no session"; }

  void close() {
    if (session == nullptr) return;
    if (connected) ssh_disconnect(session);
    ssh_free(session);
    session = nullptr;
    connected = false;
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

// Drops whatever the remote wrote on standard error so far, so that it
// cannot pile up in memory while standard output is read.
void drainStderr(ssh_channel ch) {
  char buf[4096];
  while (ssh_channel_read_nonblocking(ch, buf, sizeof buf, 1) > 0) {
  }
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

bool readExact(ssh_channel ch, char* data, size_t size) {
  while (size > 0) {
    int n = ssh_channel_read_timeout(ch, data, static_cast<uint32_t>(std::min<size_t>(size, 65536)), 0, -1);
    if (n <= 0) {
      if (n == 0 && !ssh_channel_is_eof(ch)) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One protocol line (without its newline).
bool readLine(ssh_channel ch, std::string& line) {
  line.clear();
  char c = 0;
  while (line.size() < 8192) {
    if (!readExact(ch, &c, 1)) return false;
    if (c == '\n') return true;
    line += c;
  }
  return false;
}

// The peer's answer to one step: 0 is fine, 1 and 2 carry a message.
std::string readAck(ssh_channel ch, const std::string& what) {
  char c = 0;
  if (!readExact(ch, &c, 1)) return "scp: " + what + ": the connection closed without an answer";
  if (c == 0) return "";
  std::string msg;
  if ((c == 1 || c == 2) && readLine(ch, msg)) return "scp: " + msg;
  return "scp: " + what + ": unexpected answer from the remote scp";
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

}  // namespace

SshClient::SshClient() : impl_(std::make_unique<Impl>()) { initOnce(); }

SshClient::~SshClient() { Close(); }

bool SshClient::Connected() const { return impl_->connected; }

void SshClient::Close() { impl_->close(); }

std::string SshClient::Connect(const SshConnectOptions& o) {
  impl_->close();
  // Keys are checked before anything goes on the network.
  for (const auto& m : o.auth) {
    if (m.kind != SshAuthMethod::Kind::PrivateKey) continue;
    std::string problem = PrivateKeyProblem(m.secret);
    if (!problem.empty()) return kInvalidPrivateKey + problem;
  }
  const std::string addr = o.host + ":" + std::to_string(o.port);
  impl_->session = ssh_new();
  ssh_session s = impl_->session;
  if (s == nullptr) return "ssh: could not create a session";

  const std::string knownHosts = o.knownHostsFile.empty() ? KnownHostsPath() : o.knownHostsFile;
  // libssh would otherwise look up the home directory in the password
  // database; the operator's HOME decides here, as for the session file.
  const std::string knownHostsOpt = knownHosts.empty() ? "/nonexistent/.ssh/known_hosts" : knownHosts;
  unsigned int port = static_cast<unsigned int>(o.port);
  bool processConfig = false;
  // No limit wanted: a day stands for none (libssh's own default is 10 s).
  long timeout = o.connectTimeout ? static_cast<long>(o.connectTimeout->count()) : 86400L;
  if (ssh_options_set(s, SSH_OPTIONS_HOST, o.host.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_PORT, &port) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_USER, o.user.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, knownHostsOpt.c_str()) != SSH_OK ||
      ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout) != SSH_OK) {
    std::string why = impl_->lastError();
    std::string e = "ssh: invalid connection settings for " + addr + (why.empty() ? "" : ": " + why);
    impl_->close();
    return e;
  }

  if (ssh_connect(s) != SSH_OK) {
    std::string text = impl_->lastError();
    std::string e = "ssh: connect to " + addr + ": " + text;
    if (core::Lower(text).find("timeout") != std::string::npos) e += " (timed out)";
    impl_->close();
    return e;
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
    return "ssh: host key verification failed for " + addr + ": " + refused;
  }

  std::string tried;
  for (const auto& m : o.auth) {
    int rc = SSH_AUTH_DENIED;
    if (m.kind == SshAuthMethod::Kind::PrivateKey) {
      tried += tried.empty() ? "publickey" : " publickey";
      ssh_key key = nullptr;
      if (ssh_pki_import_privkey_base64(m.secret.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
        impl_->close();
        return kInvalidPrivateKey + PrivateKeyProblem(m.secret);
      }
      rc = ssh_userauth_publickey(s, nullptr, key);
      ssh_key_free(key);
    } else {
      tried += tried.empty() ? "password" : " password";
      rc = ssh_userauth_password(s, nullptr, m.secret.c_str());
    }
    if (rc == SSH_AUTH_SUCCESS) return "";
    if (rc == SSH_AUTH_ERROR) {
      std::string e = "ssh: unable to authenticate as " + o.user + " on " + addr + ": " + impl_->lastError();
      impl_->close();
      return e;
    }
  }
  impl_->close();
  return "ssh: unable to authenticate as " + o.user + " on " + addr + ", attempted methods [" +
         (tried.empty() ? "none" : tried) + "], no supported methods remain";
}

SshCommandResult SshClient::Run(const std::string& command) {
  SshCommandResult r;
  if (!impl_->connected) {
    r.error = "ssh: not connected";
    return r;
  }
  ssh_session s = impl_->session;
  Channel c(s);
  r.error = openExec(c, s, command);
  if (!r.error.empty()) return r;
  ssh_channel_send_eof(c.ch);
  char buf[16384];
  for (;;) {
    int n = ssh_channel_read_timeout(c.ch, buf, sizeof buf, 0, 200);
    if (n == SSH_ERROR) {
      r.error = std::string("ssh: reading the command output failed: ") + ssh_get_error(s);
      return r;
    }
    if (n > 0) r.output.append(buf, static_cast<size_t>(n));
    drainStderr(c.ch);
    if (n <= 0 && (ssh_channel_is_eof(c.ch) || ssh_channel_is_closed(c.ch))) break;
  }
  r.exitStatus = ssh_channel_get_exit_status(c.ch);
  return r;
}

std::string SshClient::ScpPut(const std::string& localPath, const std::string& remotePath, int mode) {
  if (!impl_->connected) return "ssh: not connected";
  int fd = open(localPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::OsError("open", localPath);
  struct FdGuard {
    int fd;
    ~FdGuard() { close(fd); }
  } guard{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) return core::OsError("stat", localPath);
  if (!S_ISREG(st.st_mode)) return localPath + " is not a regular file";

  ssh_session s = impl_->session;
  Channel c(s);
  std::string e = openExec(c, s, "scp -t " + ShellQuote(remotePath));
  if (!e.empty()) return e;
  if (e = readAck(c.ch, "start"); !e.empty()) return e;
  char header[64];
  std::snprintf(header, sizeof header, "C%04o %lld ", mode & 07777, static_cast<long long>(st.st_size));
  std::string line = header + baseName(remotePath) + "\n";
  if (!writeAll(c.ch, line.data(), line.size())) return std::string("scp: sending the file header failed: ") + ssh_get_error(s);
  if (e = readAck(c.ch, remotePath); !e.empty()) return e;

  char buf[65536];
  off_t left = st.st_size;
  while (left > 0) {
    ssize_t n = read(fd, buf, static_cast<size_t>(std::min<off_t>(left, sizeof buf)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return core::OsError("read", localPath);
    if (n == 0) return "read " + localPath + ": the file shrank while it was copied";
    if (!writeAll(c.ch, buf, static_cast<size_t>(n))) return std::string("scp: sending the file failed: ") + ssh_get_error(s);
    left -= n;
    drainStderr(c.ch);
  }
  if (!writeAll(c.ch, "\0", 1)) return std::string("scp: sending the file failed: ") + ssh_get_error(s);
  if (e = readAck(c.ch, remotePath); !e.empty()) return e;
  ssh_channel_send_eof(c.ch);
  return "";
}

std::string SshClient::ScpGet(const std::string& remotePath, const std::string& localPath) {
  if (!impl_->connected) return "ssh: not connected";
  ssh_session s = impl_->session;
  Channel c(s);
  std::string e = openExec(c, s, "scp -f " + ShellQuote(remotePath));
  if (!e.empty()) return e;
  if (!writeAll(c.ch, "\0", 1)) return std::string("scp: ") + ssh_get_error(s);

  std::string line;
  for (;;) {
    if (!readLine(c.ch, line)) return "scp: " + remotePath + ": the connection closed without an answer";
    if (!line.empty() && (line[0] == 1 || line[0] == 2)) return "scp: " + line.substr(1);
    if (!line.empty() && line[0] == 'T') {  // times, only with -p; acknowledged and ignored
      if (!writeAll(c.ch, "\0", 1)) return std::string("scp: ") + ssh_get_error(s);
      continue;
    }
    break;
  }
  unsigned mode = 0;
  unsigned long long size = 0;
  int nameAt = 0;
  if (line.empty() || line[0] != 'C' || std::sscanf(line.c_str(), "C%o %llu %n", &mode, &size, &nameAt) < 2 || nameAt == 0) {
    return "scp: " + remotePath + ": unexpected answer from the remote scp";
  }
  if (!writeAll(c.ch, "\0", 1)) return std::string("scp: ") + ssh_get_error(s);

  // Complete or absent: the final name appears only once every byte arrived.
  core::AtomicFile file(localPath, 0666, true);
  if (!file.Error().empty()) return file.Error();
  char buf[65536];
  unsigned long long left = size;
  while (left > 0) {
    size_t want = static_cast<size_t>(std::min<unsigned long long>(left, sizeof buf));
    int n = ssh_channel_read_timeout(c.ch, buf, static_cast<uint32_t>(want), 0, -1);
    if (n == 0 && !ssh_channel_is_eof(c.ch)) continue;
    if (n <= 0) return "scp: " + remotePath + ": the connection closed before the whole file arrived";
    if (!file.Write(buf, static_cast<size_t>(n))) return file.Error();
    left -= static_cast<unsigned long long>(n);
    drainStderr(c.ch);
  }
  if (e = readAck(c.ch, remotePath); !e.empty()) return e;
  if (std::string why = file.Commit(); !why.empty()) return why;
  writeAll(c.ch, "\0", 1);
  return "";
}

}  // namespace net
