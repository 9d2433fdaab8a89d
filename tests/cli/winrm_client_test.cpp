// The WS-Management shell client over Basic/HTTPS against the stand-in host.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "cli/raw_peer.hpp"
#include "cli/winrm_fixture.hpp"
#include "base/base64.hpp"
#include "net/winrm/basic_transport.hpp"
#include "net/winrm/client.hpp"

namespace {

using namespace wintest;

// Exercises the WinRM shell client against a simulated host over HTTPS: exit codes and output,
// faults, refused logins and certificates, input and output sent in pieces, limits, and use from
// several threads. SetUp turns certificate verification off and starts the host, and Client builds
// a client with its own transport for the password given. Tests then look at both ends, comparing
// what the client returned or threw with the commands, envelopes and open shells on the host's
// side. The last test needs no host and uses the transport alone against a silent listener.
class WinrmClientTest : public WinHostTest {
 protected:
  void SetUp() override {
    setenv("KV_TLS_VERIFY", "false", 1);
    StartHost();
  }
  void TearDown() override {
    unsetenv("KV_TLS_VERIFY");
    WinHostTest::TearDown();
  }
  net::winrm::Client Client(const std::string& pw) {
    return net::winrm::Client(host->Url(),
                              std::make_unique<net::winrm::BasicTransport>(host->Url(), "op", pw));
  }
};

TEST_F(WinrmClientTest, RunsACommandAndDeletesItsShell) {
  auto c = Client(password);
  auto r = c.Run("echo %USERPROFILE%");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "C:\\Users\\op\r\n");
  EXPECT_EQ(r.err, "");
  // The same client is used again, and a command that fails is an ordinary result with exit code
  // 1, not an exception.
  auto unknown = c.Run("frobnicate now");
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("'frobnicate' is not recognized"), std::string::npos);
  // Checked after both commands, so neither the successful nor the failing one may leave its shell
  // open.
  EXPECT_EQ(host->OpenShells(), 0);
}

TEST_F(WinrmClientTest, UnknownScriptBecomesAnErrorCarryingTheFaultText) {
  auto c = Client(password);
  try {
    c.RunPS("Get-Process");
    // FAIL returns from the test instead of throwing, so the catch below cannot mistake it for the
    // expected error.
    FAIL() << "no error";
  } catch (const net::winrm::FaultError& e) {
    EXPECT_STREQ(e.what(), "w:InternalError: The stand-in host does not understand this script: Get-Process");
  }
  EXPECT_EQ(host->OpenShells(), 0);
  // The script went out as PowerShell's encoded form with progress output off.
  ASSERT_EQ(host->Commands().size(), 1u);
  // rfind with position 0 can match only at the start, so a result of 0 means the command line
  // begins with this text.
  EXPECT_EQ(host->Commands()[0].commandLine.rfind("powershell.exe -EncodedCommand ", 0), 0u);
}

TEST_F(WinrmClientTest, WrongPasswordIsRefused) {
  auto c = Client("wrong");
  try {
    c.Run("echo hi");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "http response error: 401 - invalid credentials");
  }
  EXPECT_TRUE(host->Commands().empty());
}

TEST_F(WinrmClientTest, UntrustedCertificateIsRefusedUnlessVerificationIsOff) {
  // Undoes the setting from SetUp, so the host's test certificate is checked and rejected.
  unsetenv("KV_TLS_VERIFY");
  auto c = Client(password);
  try {
    c.Run("echo hi");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    std::string text = e.what();
    EXPECT_EQ(text.rfind("Post \"" + host->Url() + "\": ", 0), 0u) << text;
    EXPECT_NE(text.find("certificate"), std::string::npos) << text;
  }
  EXPECT_TRUE(host->Commands().empty());
}

TEST_F(WinrmClientTest, InputGoesInPiecesAndLongOutputInSeveralReceives) {
  // Input of three pieces: two full ones of 152600 bytes and the rest.
  std::string content(300000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 31 % 256);
  std::string input = base::Base64Encode(content);
  ASSERT_GT(input.size(), 2u * 152600u);
  ASSERT_LE(input.size(), 3u * 152600u);
  std::filesystem::create_directories(Local("C:\\Users\\op\\in"));
  auto c = Client(password);
  auto r = c.RunPS("$in=[Console]::In.ReadToEnd(); [IO.File]::WriteAllBytes('C:\\Users\\op\\in\\f.bin', "
                   "[Convert]::FromBase64String($in)); (Get-Item -LiteralPath 'C:\\Users\\op\\in\\f.bin').Length",
                   input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "300000\r\n");
  EXPECT_EQ(harness::ReadText(Local("C:\\Users\\op\\in\\f.bin")), content);
  auto sends = auth->With(kSendAction);
  ASSERT_EQ(sends.size(), 3u);
  for (size_t i = 0; i < sends.size(); ++i) {
    bool last = sends[i].find("End=\"true\"") != std::string::npos;
    EXPECT_EQ(last, i == 2) << i;
  }

  // Reading the file back takes more than one answer of at most 153600 bytes.
  auto back = c.RunPS("$b=[byte[]]::new(300000); $fs=[IO.File]::OpenRead('C:\\Users\\op\\in\\f.bin'); "
                      "[void]$fs.Seek(0,'Begin'); $r=$fs.Read($b,0,300000); $fs.Close(); "
                      "[Convert]::ToBase64String($b,0,$r)");
  EXPECT_EQ(back.out, input + "\r\n");
  EXPECT_GT(auth->With(kReceiveAction).size(), 3u);
  EXPECT_EQ(host->OpenShells(), 0);
}

// A host that sends more than the output limit, or nothing for the idle
// time-out, ends the command with a typed failure; the shell is still deleted.
TEST_F(WinrmClientTest, OutputLimitAndIdleTimeoutEndTheCommand) {
  host->AddScript([](const std::string& script, const std::string&, winrmsim::Host&) -> std::optional<winrmsim::ScriptRun> {
    // Three MiB is well over the 1 MiB limit set in the matching case.
    if (script == "Write-Chatty") return winrmsim::ScriptRun{0, std::string(3u << 20, 'x'), ""};
    if (script == "Wait-Silently") {
      // The pause is longer than the one-second idle time-out, so the client gives up before this
      // output is ready.
      std::this_thread::sleep_for(std::chrono::seconds(4));
      return winrmsim::ScriptRun{0, "late\r\n", ""};
    }
    return std::nullopt;
  });
  struct Case {
    const char* script;
    const char* setting;
    const char* value;
    net::FailureKind kind;
    std::string error;
  } cases[] = {
      {"Write-Chatty", "KV_HOST_OUTPUT_LIMIT_MIB", "1", net::FailureKind::LocalResource,
       "the host sent more than 1 MiB of output (limit KV_HOST_OUTPUT_LIMIT_MIB); reading stopped"},
      {"Wait-Silently", "KV_IDLE_TIMEOUT_SECONDS", "1", net::FailureKind::Timeout,
       "no data from the host for 1s (idle time-out, KV_IDLE_TIMEOUT_SECONDS); timed out"},
  };
  for (const auto& c : cases) {
    // Set before the client is built and removed after the case, so the limit and the time-out are
    // tested one at a time.
    setenv(c.setting, c.value, 1);
    auto client = Client(password);
    try {
      client.RunPS(c.script);
      // Unlike FAIL this does not return, so the unsetenv below still runs.
      ADD_FAILURE() << c.script << ": no error";
    } catch (const net::TransportError& e) {
      EXPECT_EQ(e.kind, c.kind) << c.script << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
    unsetenv(c.setting);
  }
}

// Each thread has its own client and writes only to its own slot. The vectors get their full size
// before the threads start, so the slots never move and need no lock.
TEST_F(WinrmClientTest, ClientsOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::string> outs(kThreads);
  std::vector<std::string> errors(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop goes on changing it while the threads run.
    threads.emplace_back([&, i] {
      try {
        auto c = Client(password);
        for (int k = 0; k < 3; ++k) outs[i] += c.Run("echo " + std::to_string(i)).out;
      } catch (const std::exception& e) {
        // An exception leaving a thread function would end the whole process, so its text is kept
        // and checked after the join.
        errors[i] = e.what();
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(errors[i], "") << i;
    std::string line = std::to_string(i) + "\r\n";
    // Three runs in a row give, for thread 2, "2\r\n" three times; output from another thread
    // would break the match.
    EXPECT_EQ(outs[i], line + line + line) << i;
  }
  EXPECT_EQ(host->OpenShells(), 0);
}

}  // namespace

namespace {

TEST(BasicTransport, HostThatNeverAnswersTimesOutAwaitingHeaders) {
  // The kernel completes the connection; nobody ever reads or answers it.
  rawpeer::SilentListener silent;
  std::string url = silent.Url() + "/wsman";

  net::winrm::HttpSettings quick;
  // One second keeps the test short, since the wait has to run out in full.
  quick.responseHeaderTimeoutSeconds = 1;
  net::winrm::BasicTransport t(url, "op", "pw", quick);
  try {
    t.Post("<s:Envelope/>");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Post \"" + url + "\": timeout awaiting response headers");
  }
}

}  // namespace
