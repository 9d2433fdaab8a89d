// The SSH layer against a real OpenSSH server on loopback.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/harness.hpp"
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
  };
  const std::vector<Case> cases = {
      {"wrong password", trusted, {net::SshAuthMethod::Password("not-it")},
       "ssh: unable to authenticate as kvtest on " + sshd_.Address() + ", attempted methods [password], no supported methods remain"},
      {"unknown host", "", {net::SshAuthMethod::Password(sshd_.password())},
       "ssh: host key verification failed for " + sshd_.Address() + ": the host is not listed in " + kh},
      {"changed host key", sshd_.WrongKnownHostsLine() + "\n", {net::SshAuthMethod::Password(sshd_.password())},
       "ssh: host key verification failed for " + sshd_.Address() + ": the host key has changed"},
      {"broken key", trusted, {net::SshAuthMethod::Key("-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n")},
       "The private key is not valid: ssh: the key could not be parsed"},
  };
  for (const auto& c : cases) {
    harness::WriteText(kh, c.knownHosts);
    net::SshClient ssh;
    std::string err = ssh.Connect(options(c.auth));
    EXPECT_EQ(err.rfind(c.expected, 0), 0u) << c.name << ": " << err;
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

TEST(SshKeys, ProblemsAreNamed) {
  struct Case {
    const char* name;
    std::string text;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"no key", "just a password", "ssh: no key found"},
      {"damaged", "-----BEGIN RSA PRIVATE KEY-----\nnope\n-----END RSA PRIVATE KEY-----\n",
       "ssh: the key could not be parsed (unsupported type or damaged)"},
  };
  for (const auto& c : cases) EXPECT_EQ(net::PrivateKeyProblem(c.text), c.problem) << c.name;
}

}  // namespace
