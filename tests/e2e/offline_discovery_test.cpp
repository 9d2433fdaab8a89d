// discover local and discover upload with a real OpenSSH server on
// loopback running the stand-in discovery tool, and the stand-in appliance.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "appliance-sim/appliance.hpp"
#include "appliance-sim/offline_state.hpp"
#include "cli/harness.hpp"
#include "cli/offline_support.hpp"
#include "cli/raw_peer.hpp"
#include "base/base64.hpp"
#include "base/format.hpp"
#include "e2e/sshd_fixture.hpp"

namespace {

namespace fs = std::filesystem;

class OfflineDiscovery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = e2e::Sshd::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    // The tool works in the test user's home; one test at a time there.
    lock_ = std::make_unique<e2e::UserHomeLock>();
    // Start returns an error text, empty on success. It has to precede Address() below, and the
    // folder it gets is the home that kvctl runs with.
    ASSERT_EQ(sshd.Start(kv.home()), "");
    out = kv.home() + "/results";
    node = sshd.Address();
  }
  // Puts the tool archives where kvctl looks for its cached copy, so a run needs no appliance.
  // `mode` selects the tool's behaviour, and a later call replaces it for the next run.
  void cacheTool(const std::string& mode) {
    ASSERT_TRUE(offline_support::MakeToolArchives(kv.home() + "/.korvel", mode));
  }
  // No credential is included: each test adds one through `env` or `extra`, which is how the
  // different ways to pass a secret are compared.
  harness::RunResult discover(std::map<std::string, std::string> env, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"discover", "local", "--osType", "linux", "--node", node,
                                     "--userName", sshd.user(), "--project", "Lab", "--out-dir", out};
    args.insert(args.end(), extra.begin(), extra.end());
    return kv.Run(args, env);
  }
  std::vector<std::string> results() const {
    std::vector<std::string> names;
    // A run that failed early may not have created the folder, and iterating a missing one would
    // throw.
    if (!fs::exists(out)) return names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename());
    // Directory order is unspecified; sorting lets tests refer to names by index.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string remoteResult(const std::string& name) const {
    return harness::ReadText(sshd.userHome() + "/.korvel/yelt-discovery/tools/results/" + name);
  }

  // Declared first and therefore destroyed last, so the home stays locked until the server and
  // kvctl are gone.
  std::unique_ptr<e2e::UserHomeLock> lock_;
  harness::Kvctl kv;
  e2e::Sshd sshd;
  std::string out, node;
};

TEST_F(OfflineDiscovery, KeyPasswordAndBase64SecretsEachFetchTheResult) {
  cacheTool("normal");
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::vector<std::string> flags;
  };
  const std::vector<Case> cases = {
      {"key", {{"KV_OFFLINE_SECRET", sshd.PrivateKeyPem()}}, {}},
      {"password", {}, {"--password", sshd.password()}},
      {"base64 secret", {}, {"--secret", base::Base64Encode(sshd.password())}},
  };
  for (const auto& c : cases) {
    fs::remove_all(out);
    auto r = discover(c.env, c.flags);
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err << sshd.Log();
    auto names = results();
    ASSERT_EQ(names.size(), 1u) << c.name;
    const std::string name = names[0];
    EXPECT_TRUE(name.starts_with("result-") && name.ends_with(".tar.gz")) << name;
    const std::string local = harness::ReadText(out + "/" + name);
    EXPECT_EQ(local, remoteResult(name)) << c.name;
    EXPECT_EQ(local.substr(0, 2), "\x1f\x8b");
    const std::vector<std::string> lines = {
        "INFO: Triggering offline discovery on " + node + "\n",
        "INFO: Offline discovery successful, downloading file to local system\n",
        "INFO: Saved: " + out + "/" + name + "\n",
        "INFO: Offline discovery result stored in folder: " + out + "\n",
        "INFO: Upload it to the appliance with:  kvctl discover upload --osType linux --project Lab --dirPath " + out + "\n",
    };
    for (const auto& l : lines) EXPECT_NE(r.err.find(l), std::string::npos) << c.name << ": " << l << r.err;
  }
  EXPECT_EQ(harness::ReadText(sshd.userHome() + "/.korvel/tools.tar.gz"),
            harness::ReadText(kv.home() + "/.korvel/tools.tar.gz"));
}

TEST_F(OfflineDiscovery, RefusesUnknownOrChangedHostKeysAndWrongPasswords) {
  cacheTool("normal");
  const std::string kh = kv.home() + "/.ssh/known_hosts";
  // Read while the file still holds the line for the running server, so the last case can restore
  // it and get past the host key check to the password.
  const std::string trusted = harness::ReadText(kh);
  struct Case {
    std::string knownHosts, password, error;
  };
  // In the first two cases the password is right, so only the host key can stop the run. In the
  // third the key is known and only the password is wrong.
  const std::vector<Case> cases = {
      {"", sshd.password(), "ERROR: unable to connect:  ssh: host key verification failed for " + node +
                                ": the host is not listed in " + kh},
      {sshd.WrongKnownHostsLine() + "\n", sshd.password(),
       "ERROR: unable to connect:  ssh: host key verification failed for " + node + ": the host key has changed"},
      {trusted, "wrong", "ERROR: unable to connect:  ssh: unable to authenticate as kvtest on " + node},
  };
  for (const auto& c : cases) {
    harness::WriteText(kh, c.knownHosts);
    auto r = discover({}, {"--password", c.password});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    // The folder needs no clearing between cases because none of them gets far enough to write a
    // result.
    EXPECT_TRUE(results().empty());
  }
}

TEST_F(OfflineDiscovery, WhatTheToolAnnouncesDecidesTheOutcome) {
  struct Case {
    std::string mode;
    int status;
    std::string line;     // in stderr
    size_t files;         // result files fetched
  };
  // A run that announces nothing and one whose announced file can't be fetched both fail with no
  // files. Two announcements succeed with two files, one of them saved under a name ending in
  // -2.tar.gz.
  const std::vector<Case> cases = {
      {"nomarker", 1, "INFO: Offline discovery produced no data on " + node +
                          " - check that the SSH user has passwordless sudo.\n", 0},
      {"lostresult", 1, " offline discovery produced no valid data file for " + node + "\n", 0},
      {"twomarkers", 0, "-2.tar.gz\n", 2},
  };
  for (const auto& c : cases) {
    fs::remove_all(out);
    cacheTool(c.mode);
    // Debug output is switched on because the nomarker case below expects the tool's raw output in
    // a DEBUG line.
    auto r = discover({{"KV_DEBUG", "true"}}, {"--password", sshd.password()});
    EXPECT_EQ(r.status, c.status) << c.mode << "\n" << r.err;
    EXPECT_NE(r.err.find(c.line), std::string::npos) << c.mode << "\n" << r.err;
    EXPECT_EQ(results().size(), c.files) << c.mode;
    if (c.mode == "nomarker") {
      EXPECT_NE(r.err.find("DEBUG: Remote discovery output was:\nCollecting host facts on "), std::string::npos) << r.err;
      // The failure has to be the last thing printed, after the hint about sudo and the debug
      // text.
      EXPECT_TRUE(r.err.ends_with(" offline discovery produced no data for " + node + "\n")) << r.err;
    }
    if (c.mode == "twomarkers") {
      auto names = results();
      ASSERT_EQ(names.size(), 2u);
      EXPECT_NE(r.err.find("INFO: Saved: " + out + "/" + names[1] + "\n"), std::string::npos) << r.err;
    }
  }
}

// A host chooses the name of its result; only a plain result-....tar.gz
// name is written, anything else fails the host and writes nothing.
TEST_F(OfflineDiscovery, ResultNamesThatAreNotPlainResultNamesAreRefused) {
  struct Case {
    std::string mode, name;
  };
  const std::vector<Case> cases = {{"dotname", ".bashrc"}, {"escname", "result-\x1b]0;owned\x07.tar.gz"}};
  for (const auto& c : cases) {
    fs::remove_all(out);
    cacheTool(c.mode);
    auto r = discover({}, {"--password", sshd.password()});
    EXPECT_EQ(r.status, 1) << c.mode << "\n" << r.err;
    EXPECT_NE(r.err.find("ERROR: refusing result file name " + base::Quote(c.name) + " from " + node + ": "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Saved"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "the escape reached the terminal";
    EXPECT_TRUE(results().empty()) << c.mode;
  }
}

// A host that talks without end is cut at the output limit; one that goes
// silent is left after the idle time-out. Either fails that host.
TEST_F(OfflineDiscovery, EndlessOrSilentHostIsCutOff) {
  struct Case {
    std::string mode;
    std::map<std::string, std::string> env;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"endless", {{"KV_HOST_OUTPUT_LIMIT_MIB", "2"}},
       "failed: ssh: the host sent more than 2 MiB of output (limit KV_HOST_OUTPUT_LIMIT_MIB); reading stopped\n"},
      {"endlesserr", {{"KV_HOST_OUTPUT_LIMIT_MIB", "2"}},
       "failed: ssh: the host sent more than 2 MiB of output (limit KV_HOST_OUTPUT_LIMIT_MIB); reading stopped\n"},
      {"stall", {{"KV_IDLE_TIMEOUT_SECONDS", "2"}},
       "failed: ssh: no data from the host for 2s (idle time-out, KV_IDLE_TIMEOUT_SECONDS); timed out\n"},
  };
  kv.killAfterMs = 60000;
  for (const auto& c : cases) {
    fs::remove_all(out);
    cacheTool(c.mode);
    auto env = c.env;
    env["KV_OFFLINE_SECRET"] = sshd.password();
    auto r = discover(env);
    EXPECT_EQ(r.status, 1) << c.mode << " (137: killed, the run did not stop by itself)\n" << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("ERROR: offline discovery on " + node + " " + c.error), std::string::npos)
        << r.err.substr(0, 2000);
    EXPECT_TRUE(results().empty()) << c.mode;
  }
}

// A host that takes the connection and never speaks is given up on after
// 30 s of silence in the handshake, with its address; not after the idle
// time-out of the remote run (10 minutes by default).
TEST_F(OfflineDiscovery, ASilentHostIsGivenUpOnInTheHandshake) {
  rawpeer::SilentListener silent;
  node = "127.0.0.1:" + std::to_string(silent.port());
  cacheTool("normal");
  kv.killAfterMs = 90000;
  const auto start = std::chrono::steady_clock::now();
  auto r = discover({{"KV_OFFLINE_SECRET", sshd.password()}});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("ERROR: unable to connect:  ssh: connect to " + node + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(no answer from the host for 30s during the SSH handshake; timed out)"), std::string::npos)
      << r.err;
  EXPECT_GE(took, std::chrono::seconds(29));
  EXPECT_LT(took, std::chrono::seconds(60));
}

// The host's refusal of the copy is printed with its escape sequences shown,
// never acted on (here the host's own scp answers with them).
TEST_F(OfflineDiscovery, ACopyRefusalIsShownAsText) {
  const std::string bin = sshd.userHome() + "/refusing-bin";
  fs::create_directories(bin);
  harness::WriteText(bin + "/scp", "#!/bin/sh\nprintf '\\002\\033]0;owned\\007\\033[2J\\302\\233 refused\\n'\n");
  fs::permissions(bin, fs::perms(0755));
  fs::permissions(bin + "/scp", fs::perms(0755));
  sshd.Stop();
  sshd.AddConfig("SetEnv PATH=" + bin + ":/usr/local/bin:/usr/bin:/bin\n");
  ASSERT_EQ(sshd.Start(kv.home()), "");
  node = sshd.Address();
  cacheTool("normal");
  auto r = discover({{"KV_OFFLINE_SECRET", sshd.password()}});
  fs::remove_all(bin);
  EXPECT_NE(r.out.find("\nError while copying file  scp: ^[]0;owned^G^[[2JM-^[ refused\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
}

// A copy cut short (here by SIGTERM while the result arrives) leaves nothing
// under a result name that a later upload would send as complete.
TEST_F(OfflineDiscovery, AnInterruptedCopyLeavesNoResult) {
  // The result must be large enough for the copy to be caught halfway.
  cacheTool("bigresult");
  fs::create_directories(out);
  // Start returns at once with the process id, unlike Run, so the test can watch the folder and
  // send a signal while the command works.
  const pid_t pid = kv.Start({"discover", "local", "--osType", "linux", "--node", node, "--userName", sshd.user(),
                             "--project", "Lab", "--out-dir", out},
                            {{"KV_OFFLINE_SECRET", sshd.password()}});

  // The copy is under way once anything shows in the result folder.
  bool copying = false;
  // Polls every 5 ms for up to 3000 rounds, about 15 seconds. The short pause matters, since the
  // signal has to arrive before the copy is finished.
  for (int i = 0; i < 3000 && !copying; ++i) {
    copying = !results().empty();
    if (!copying) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Taken before the signal, because the interrupted command is expected to delete its partial
  // file.
  std::vector<std::string> during = results();
  kill(pid, SIGTERM);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  // The large remote result is removed before the assertions, so it goes away even when one of
  // them ends the test.
  fs::remove_all(sshd.userHome() + "/.korvel/yelt-discovery/tools/results");
  ASSERT_TRUE(copying) << "the copy never started";
  ASSERT_EQ(during.size(), 1u);
  // The partial file must have some other name while it grows; upload could otherwise pick it up
  // as a finished result.
  EXPECT_FALSE(during[0].starts_with("result-")) << "a partial copy under the final name: " << during[0];
  // The command has to handle SIGTERM and exit by itself with 128 + 15 = 143. Dying from the
  // signal would make WIFEXITED false and would leave no chance to clean up.
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 128 + SIGTERM) << st;
  EXPECT_TRUE(results().empty()) << results()[0];
}

TEST_F(OfflineDiscovery, BulkRunGoesOnAfterAFailedHost) {
  cacheTool("normal");
  const std::string keyFile = kv.home() + "/kvtest.key";
  harness::WriteText(keyFile, sshd.PrivateKeyPem());
  const std::string inv = kv.home() + "/inventory.csv";
  // The first row fails on its password. The second gives the path of a key file in the same
  // secret column, along with the server's port, and succeeds.
  harness::WriteText(inv, "osType,host,username,secret,port\n"
                          "linux," + node + "," + sshd.user() + ",wrong-password,22\n"
                          "linux,127.0.0.1," + sshd.user() + "," + keyFile + "," + std::to_string(sshd.port()) + "\n");
  auto r = kv.Run({"discover", "local", "--inventory", inv, "--out-dir", out, "--project", "Lab"});
  // One failed host is enough for exit status 1, even though the other one delivered its result.
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> inOrder = {
      "INFO: Host 1 of 2: offline discovery on " + node + " (linux)\n",
      "ERROR: unable to connect:  ssh: unable to authenticate",
      "INFO: " + node + " - FAILED: exit status 1\n",
      "INFO: Host 2 of 2: offline discovery on 127.0.0.1 (linux)\n",
      "INFO: Saved: " + out + "/result-",
      "INFO: ======== Bulk offline discovery summary ========\n",
      "INFO:   FAIL  " + node + " (linux) - exit status 1\n",
      "INFO:   OK    127.0.0.1 (linux)\n",
      "INFO: Done: 1 succeeded, 1 failed, 2 total\n",
      " 1 of 2 host(s) failed\n",
  };
  // The order matters as much as the text: the second host has to start after the first has
  // failed, and the summary has to follow both.
  offline_support::ExpectInOrder(r.err, inOrder);
  EXPECT_EQ(results().size(), 1u);
}

// An IPv6 host in brackets is reached on the row's port, and every line
// names it as written.
TEST_F(OfflineDiscovery, BulkRunReachesBracketedIpv6Hosts) {
  cacheTool("normal");
  e2e::Sshd v6;
  v6.ListenOn("::1");
  ASSERT_EQ(v6.Start(kv.home()), "");
  const std::string keyFile = kv.home() + "/kvtest.key";
  harness::WriteText(keyFile, v6.PrivateKeyPem());
  const std::string port = std::to_string(v6.port());
  const std::string inv = kv.home() + "/inventory.csv";
  harness::WriteText(inv, "osType,host,username,secret,port\n"
                          "linux,[::1]," + v6.user() + "," + keyFile + "," + port + "\n"
                          "linux,[::1]:" + port + "," + v6.user() + ",wrong-password,22\n");
  auto r = kv.Run({"discover", "local", "--inventory", inv, "--out-dir", out, "--project", "Lab"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> inOrder = {
      "INFO: Host 1 of 2: offline discovery on [::1] (linux)\n",
      "INFO: Triggering offline discovery on [::1]:" + port + "\n",
      "INFO: Saved: " + out + "/result-",
      "INFO: Host 2 of 2: offline discovery on [::1]:" + port + " (linux)\n",
      "ERROR: unable to connect:  ssh: unable to authenticate",
      "INFO: [::1]:" + port + " - FAILED: exit status 1\n",
      "INFO:   OK    [::1] (linux)\n",
      "INFO:   FAIL  [::1]:" + port + " (linux) - exit status 1\n",
      "INFO: Done: 1 succeeded, 1 failed, 2 total\n",
  };
  offline_support::ExpectInOrder(r.err, inOrder);
  EXPECT_EQ(r.err.find("too many colons"), std::string::npos) << r.err;
  EXPECT_EQ(results().size(), 1u);

  // One host given without a port: port 22 of that address, as for a name.
  auto one = kv.Run({"discover", "local", "--osType", "linux", "--node", "[::1]", "--userName", v6.user(),
                     "--project", "Lab", "--out-dir", out},
                    {{"KV_OFFLINE_SECRET", "wrong-password"}, {"KV_DEBUG", "true"}});
  EXPECT_NE(one.err.find("Trying to connect to [::1]:22\n"), std::string::npos) << one.err;
  EXPECT_EQ(one.err.find("invalid port"), std::string::npos) << one.err;
}

TEST_F(OfflineDiscovery, ToolFromTheApplianceAndResultBackToIt) {
  sim::Appliance appliance;
  ASSERT_GT(appliance.Start(), 0);
  // The archives go to a separate folder and not to the .korvel cache, so kvctl has no local tool
  // and must download it from the appliance.
  ASSERT_TRUE(offline_support::MakeToolArchives(kv.home() + "/pack"));
  sim::SetOfflineTool(appliance, "linux", harness::ReadText(kv.home() + "/pack/tools.tar.gz"));
  // The session has to exist before discover runs, since it tells kvctl which appliance to ask and
  // with which token.
  kv.WriteSession(appliance.BaseUrl(), appliance.Token());

  auto r = discover({{"KV_OFFLINE_SECRET", sshd.PrivateKeyPem()}});
  ASSERT_EQ(r.status, 0) << r.err;
  // Exactly one download shows that the tool came from the appliance and was fetched once.
  EXPECT_EQ(appliance.Requests("GET", "/api/v0/user/kvtool/download").size(), 1u);
  auto names = results();
  ASSERT_EQ(names.size(), 1u);

  // No --osType is given here, yet the upload must still arrive marked as linux.
  r = kv.Run({"discover", "upload", "--dirPath", out, "--project", "Lab"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto ups = sim::OfflineUploads(appliance);
  ASSERT_EQ(ups.size(), 1u);
  EXPECT_EQ(ups[0].osType, "linux");
  EXPECT_EQ(ups[0].project, "Lab");
  // Compares the uploaded bytes with the local file, which closes the path from the host through
  // the result folder to the appliance.
  EXPECT_EQ(ups[0].content, harness::ReadText(out + "/" + names[0]));
}

}  // namespace
