// The SSH layer against a real OpenSSH server on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/harness.hpp"
#include "cli/raw_peer.hpp"
#include "e2e/close_watch.hpp"
#include "e2e/sshd_fixture.hpp"
#include "net/ssh_client.hpp"

namespace {

class SshClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = e2e::Sshd::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    char tmpl[] = "/tmp/kvctl-sshtest-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    std::string err = sshd_.Start(home_);
    ASSERT_EQ(err, "");
  }
  void TearDown() override {
    sshd_.Stop();
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }

  net::SshConnectOptions options(std::vector<net::SshAuthMethod> auth) const {
    net::SshConnectOptions o;
    o.host = sshd_.host();
    o.port = sshd_.port();
    o.user = sshd_.user();
    o.auth = std::move(auth);
    o.connectTimeout = std::chrono::seconds(30);
    o.knownHostsFile = home_ + "/.ssh/known_hosts";
    return o;
  }

  e2e::Sshd sshd_;
  std::string home_;
};

TEST_F(SshClientTest, LogsInByKeyOrPasswordInTheGivenOrder) {
  struct Case {
    const char* name;
    std::vector<net::SshAuthMethod> auth;
  };
  const std::vector<Case> cases = {
      {"key", {net::SshAuthMethod::Key(sshd_.PrivateKeyPem())}},
      {"password", {net::SshAuthMethod::Password(sshd_.password())}},
      {"wrong password, then key", {net::SshAuthMethod::Password("not-it"), net::SshAuthMethod::Key(sshd_.PrivateKeyPem())}},
  };
  for (const auto& c : cases) {
    net::SshClient ssh;
    EXPECT_EQ(ssh.Connect(options(c.auth)), "") << c.name << "\n" << sshd_.Log();
    net::SshCommandResult r = ssh.Run("id -un");
    EXPECT_EQ(r.error, "") << c.name;
    EXPECT_EQ(r.output, sshd_.user() + "\n") << c.name;
  }
}

TEST_F(SshClientTest, RefusesWhatShouldNotLogIn) {
  const std::string kh = home_ + "/.ssh/known_hosts";
  const std::string trusted = harness::ReadText(kh);
  struct Case {
    const char* name;
    std::string knownHosts;
    std::vector<net::SshAuthMethod> auth;
    std::string expected;
    net::FailureKind kind;
  };
  using K = net::FailureKind;
  const std::vector<Case> cases = {
      {"wrong password", trusted, {net::SshAuthMethod::Password("not-it")},
       "ssh: unable to authenticate as kvtest on " + sshd_.Address() + ", attempted methods [password], no supported methods remain",
       K::Authentication},
      {"unknown host", "", {net::SshAuthMethod::Password(sshd_.password())},
       "ssh: host key verification failed for " + sshd_.Address() + ": the host is not listed in " + kh, K::HostKey},
      {"changed host key", sshd_.WrongKnownHostsLine() + "\n", {net::SshAuthMethod::Password(sshd_.password())},
       "ssh: host key verification failed for " + sshd_.Address() + ": the host key has changed", K::HostKey},
      {"broken key", trusted, {net::SshAuthMethod::Key("-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n")},
       "The private key is not valid: ssh: the key could not be parsed", K::LocalResource},
  };
  for (const auto& c : cases) {
    harness::WriteText(kh, c.knownHosts);
    net::SshClient ssh;
    std::string err = ssh.Connect(options(c.auth));
    EXPECT_EQ(err.rfind(c.expected, 0), 0u) << c.name << ": " << err;
    EXPECT_EQ(ssh.LastFailure(), c.kind) << c.name;
    EXPECT_FALSE(ssh.Connected()) << c.name;
    EXPECT_EQ(ssh.Run("true").error, "ssh: not connected") << c.name;
  }
}

TEST_F(SshClientTest, RunKeepsStandardOutputOnlyAndTheExitStatus) {
  net::SshClient ssh;
  ASSERT_EQ(ssh.Connect(options({net::SshAuthMethod::Key(sshd_.PrivateKeyPem())})), "");
  // Far more on stderr than a channel window holds: it must be discarded
  // without stalling the command.
  net::SshCommandResult r = ssh.Run("echo one; head -c 3000000 /dev/zero >&2; echo two; exit 3");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.output, "one\ntwo\n");
  EXPECT_EQ(r.exitStatus, 3);
  // A second session on the same connection; stdin is empty, not held open.
  r = ssh.Run("cat; echo done");
  EXPECT_EQ(r.output, "done\n");
  EXPECT_EQ(r.exitStatus, 0);
}

// A host that talks without end, goes silent or outlives the deadline ends
// the command with a typed error and a closed connection.
TEST_F(SshClientTest, RunIsBoundedInSizeAndTime) {
  struct Case {
    const char* name;
    std::string command;
    size_t limit;
    std::chrono::seconds deadline;
    const char* idle;
    net::FailureKind kind;
    std::string error;
  };
  using K = net::FailureKind;
  const std::vector<Case> cases = {
      {"endless", "yes", 1u << 20, std::chrono::seconds(60), "600", K::LocalResource,
       "ssh: the host sent more than 1 MiB of output (limit KV_HOST_OUTPUT_LIMIT_MIB); reading stopped"},
      {"endless standard error", "echo first; yes >&2", 1u << 20, std::chrono::seconds(60), "600", K::LocalResource,
       "ssh: the host sent more than 1 MiB of output (limit KV_HOST_OUTPUT_LIMIT_MIB); reading stopped"},
      {"silent", "echo first; sleep 8; echo late", 0, std::chrono::seconds(60), "1", K::Timeout,
       "ssh: no data from the host for 1s (idle time-out, KV_IDLE_TIMEOUT_SECONDS); timed out"},
      {"past the deadline", "echo first; sleep 8; echo late", 0, std::chrono::seconds(2), "600", K::Timeout,
       "ssh: the per-host time-out ran out; timed out"},
  };
  for (const auto& c : cases) {
    setenv("KV_IDLE_TIMEOUT_SECONDS", c.idle, 1);
    net::SshConnectOptions o = options({net::SshAuthMethod::Password(sshd_.password())});
    o.outputLimit = c.limit;
    o.deadline = std::chrono::steady_clock::now() + c.deadline;
    net::SshClient ssh;
    ASSERT_EQ(ssh.Connect(o), "") << c.name;
    net::SshCommandResult r = ssh.Run(c.command);
    unsetenv("KV_IDLE_TIMEOUT_SECONDS");
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.kind, c.kind) << c.name;
    EXPECT_FALSE(ssh.Connected()) << c.name << ": the connection stays open";
    if (c.command.find(">&2") != std::string::npos) {
      EXPECT_EQ(r.output, "first\n") << c.name;
    } else if (c.limit != 0) {
      EXPECT_EQ(r.output.size(), c.limit) << c.name;
    } else {
      EXPECT_EQ(r.output, "first\n") << c.name;
    }
  }
}

// A host that declares a file larger than the free space here gets nothing
// copied.
TEST_F(SshClientTest, ScpGetRefusesAFileLargerThanTheFreeSpace) {
  e2e::UserHomeLock lock;
  net::SshClient ssh;
  ASSERT_EQ(ssh.Connect(options({net::SshAuthMethod::Password(sshd_.password())})), "");
  // Sparse on the host: a huge declared size costs it nothing.
  ASSERT_EQ(ssh.Run("mkdir -p .kvctl-scp-big && truncate -s 8T .kvctl-scp-big/huge.bin").exitStatus, 0);
  const std::string local = home_ + "/huge.bin";
  std::string err = ssh.ScpGet(".kvctl-scp-big/huge.bin", local);
  EXPECT_NE(err.find("scp: .kvctl-scp-big/huge.bin: the host declares 8796093022208 bytes but "), std::string::npos)
      << err;
  EXPECT_NE(err.find("; nothing was copied"), std::string::npos) << err;
  EXPECT_EQ(ssh.LastFailure(), net::FailureKind::LocalResource);
  EXPECT_FALSE(std::filesystem::exists(local));
  EXPECT_TRUE(ssh.Connected());
  ssh.Run("rm -rf .kvctl-scp-big");
}

size_t openDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// The socket made for a connection is closed on every way out: logged in,
// refused for its host key, or cut off by a limit.
TEST_F(SshClientTest, ConnectionsLeaveNoDescriptorBehind) {
  const std::string kh = home_ + "/.ssh/known_hosts";
  const std::string trusted = harness::ReadText(kh);
  const size_t before = openDescriptors();
  for (int i = 0; i < 5; ++i) {
    {
      net::SshClient ssh;
      ASSERT_EQ(ssh.Connect(options({net::SshAuthMethod::Password(sshd_.password())})), "");
      EXPECT_EQ(ssh.Run("true").error, "");
    }
    {
      net::SshConnectOptions o = options({net::SshAuthMethod::Password(sshd_.password())});
      o.outputLimit = 1000;
      net::SshClient ssh;
      ASSERT_EQ(ssh.Connect(o), "");
      EXPECT_EQ(ssh.Run("head -c 5000 /dev/zero").kind, net::FailureKind::LocalResource);
    }
    harness::WriteText(kh, "");
    {
      net::SshClient ssh;
      EXPECT_NE(ssh.Connect(options({net::SshAuthMethod::Password(sshd_.password())})), "");
    }
    harness::WriteText(kh, trusted);
  }
  EXPECT_EQ(openDescriptors(), before);
}

// A listener that takes each connection and hangs up at once, before any banner.
class HangUpListener {
 public:
  HangUpListener() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), port_(rawpeer::BindLoopback(fd_)) {
    listen(fd_, 64);
    thread_ = std::thread([this] {
      while (!stop_) {
        int c = accept(fd_, nullptr, nullptr);
        if (c >= 0) close(c);
      }
    });
  }
  ~HangUpListener() {
    stop_ = true;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Each socket has one owner that closes it once, on every way out: a
// second close would, under load, close another connection's new socket.
TEST_F(SshClientTest, EachSocketIsClosedExactlyOnce) {
  rawpeer::SilentListener silent;
  HangUpListener hangUp;
  const std::string kh = home_ + "/.ssh/known_hosts";
  const std::string trusted = harness::ReadText(kh);
  struct Case {
    const char* name;
    int port;
    bool trust;
    int times;
  } cases[] = {
      {"logged in", sshd_.port(), true, 3},
      {"unknown host key", sshd_.port(), false, 3},
      {"hung up before the banner", hangUp.port(), true, 20},
      {"silent", silent.port(), true, 2},
      {"refused", rawpeer::ClosedPort(), true, 3},
  };
  const size_t descriptors = openDescriptors();
  for (const auto& c : cases) {
    harness::WriteText(kh, c.trust ? trusted : "");
    const long failedBefore = e2e::FailedCloses();
    for (int i = 0; i < c.times; ++i) {
      net::SshConnectOptions o = options({net::SshAuthMethod::Password(sshd_.password())});
      o.port = c.port;
      o.connectTimeout = std::chrono::seconds(1);
      net::SshClient ssh;
      if (ssh.Connect(o).empty()) {
        EXPECT_EQ(ssh.Run("true").error, "") << c.name;
      }
    }
    EXPECT_EQ(e2e::FailedCloses() - failedBefore, 0) << c.name << ": a descriptor was closed twice";
    EXPECT_EQ(openDescriptors(), descriptors) << c.name << ": a descriptor was left open";
  }
  harness::WriteText(kh, trusted);
}

TEST_F(SshClientTest, ScpCopiesBothWaysAndReportsMissingFiles) {
  e2e::UserHomeLock lock;
  net::SshClient ssh;
  ASSERT_EQ(ssh.Connect(options({net::SshAuthMethod::Password(sshd_.password())})), "");
  // Bigger than one read buffer, with every byte value.
  std::string data;
  for (int i = 0; i < 300000; ++i) data += static_cast<char>((i * 7) % 256);
  const std::string local = home_ + "/payload.bin";
  harness::WriteText(local, data);
  ASSERT_EQ(ssh.Run("mkdir -p .kvctl-scp-test").error, "");
  EXPECT_EQ(ssh.ScpPut(local, ".kvctl-scp-test/it's here.bin"), "");
  EXPECT_EQ(harness::ReadText(sshd_.userHome() + "/.kvctl-scp-test/it's here.bin"), data);

  const std::string back = home_ + "/back.bin";
  EXPECT_EQ(ssh.ScpGet(".kvctl-scp-test/it's here.bin", back), "");
  EXPECT_EQ(harness::ReadText(back), data);

  const std::string missing = home_ + "/missing.bin";
  std::string err = ssh.ScpGet(".kvctl-scp-test/absent.bin", missing);
  EXPECT_NE(err.find("scp: "), std::string::npos) << err;
  EXPECT_NE(err.find("No such file"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(missing));

  err = ssh.ScpPut(home_ + "/absent.bin", ".kvctl-scp-test/x");
  EXPECT_EQ(err, "open " + home_ + "/absent.bin: no such file or directory");
  ssh.Run("rm -rf .kvctl-scp-test");
}

TEST_F(SshClientTest, SeveralServersShareOneKnownHostsFile) {
  e2e::Sshd second;
  ASSERT_EQ(second.Start(home_), "");
  ASSERT_NE(second.port(), sshd_.port());
  for (const e2e::Sshd* server : {&sshd_, &second}) {
    net::SshConnectOptions o = options({net::SshAuthMethod::Key(server->PrivateKeyPem())});
    o.port = server->port();
    // Used and dropped on another thread, as a worker that gives up would.
    std::string err = "not run";
    std::thread([&] {
      net::SshClient ssh;
      err = ssh.Connect(o);
    }).join();
    EXPECT_EQ(err, "") << server->Address();
  }
}

// Generates a key with ssh-keygen; its private half as text.
std::string generatedKey(const std::string& dir, const std::string& passphrase) {
  const std::string path = dir + "/key";
  std::vector<std::string> args = {"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", passphrase, "-f", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), nullptr) != 0) return "";
  waitpid(pid, nullptr, 0);
  std::string text = harness::ReadText(path);
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".pub");
  return text;
}

TEST(SshKeys, ProblemsAreNamed) {
  char tmpl[] = "/tmp/kvctl-keys-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string plain = generatedKey(dir, "");
  const std::string locked = generatedKey(dir, "a passphrase");
  std::filesystem::remove_all(dir);
  if (plain.empty()) GTEST_SKIP() << "ssh-keygen is not installed";
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"usable", plain, ""},
      {"passphrase", locked, "ssh: this private key is passphrase protected"},
      {"no key", "just a password", "ssh: no key found"},
      {"damaged", "-----BEGIN RSA PRIVATE KEY-----\nnope\n-----END RSA PRIVATE KEY-----\n",
       "ssh: the key could not be parsed (unsupported type or damaged)"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::PrivateKeyProblem(c.text), c.problem) << c.name;
}

TEST(SshConnect, TimeOutWhenTheServerNeverAnswers) {
  // Accepted by the kernel (backlog), never greeted.
  rawpeer::SilentListener silent;
  const int port = silent.port();
  net::SshConnectOptions o;
  o.host = "127.0.0.1";
  o.port = port;
  o.user = "nobody";
  o.auth = {net::SshAuthMethod::Password("x")};
  o.connectTimeout = std::chrono::seconds(1);
  net::SshClient ssh;
  std::string err = ssh.Connect(o);
  EXPECT_EQ(err.rfind("ssh: connect to 127.0.0.1:" + std::to_string(o.port) + ": ", 0), 0u) << err;
  EXPECT_NE(err.find("timed out"), std::string::npos) << err;
  EXPECT_EQ(ssh.LastFailure(), net::FailureKind::Timeout);
}

// Where the connection fails is told by errno and the resolver, whatever
// the host is called.
TEST(SshConnect, UnreachableHostsAreUnreachable) {
  struct Case {
    std::string host;
    int port;
    std::string error;
  } cases[] = {
      {"127.0.0.1", rawpeer::ClosedPort(), "Connection refused"},
      {"auth.password.invalid", 22, "lookup auth.password.invalid: "},
  };
  for (const auto& c : cases) {
    net::SshConnectOptions o;
    o.host = c.host;
    o.port = c.port;
    o.user = "nobody";
    o.auth = {net::SshAuthMethod::Password("x")};
    o.connectTimeout = std::chrono::seconds(5);
    net::SshClient ssh;
    std::string err = ssh.Connect(o);
    EXPECT_NE(err.find(c.error), std::string::npos) << err;
    EXPECT_EQ(ssh.LastFailure(), net::FailureKind::Unreachable) << err;
  }
}

}  // namespace
