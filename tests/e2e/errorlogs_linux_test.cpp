// `discover get error-logs` against real OpenSSH servers on loopback, with
// log files the test writes into the test user's home.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>

#include "cli/harness.hpp"
#include "cli/raw_peer.hpp"
#include "e2e/sshd_fixture.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the real command against sshd instances on this machine and checks its console text, its
// CSV report and the servers' own logs. SetUp starts one server and makes a log folder; a test
// then plants files there, writes an inventory and a credentials file into the home of kv, and
// calls run. The servers share one filesystem, so a planted file is seen through each of them, and
// rows are told apart by alias. Planted files must be readable by the login user unless the test
// is about refusal.
class ErrorLogsLinux : public ::testing::Test {
 protected:
  // A skip returns from here with hosts and logs still empty, and TearDown has to cope with that.
  void SetUp() override {
    if (std::string why = e2e::Sshd::SkipReason(); !why.empty()) GTEST_SKIP() << why;
    startHost();
    // A folder of this test's own in the test user's home; readable by the user, written by root.
    std::random_device rd;
    // Random number plus process id keeps runs that overlap from sharing a folder.
    logs = first().userHome() + "/kv-el-" + std::to_string(rd()) + std::to_string(getpid());
    ASSERT_TRUE(fs::create_directory(logs));
    // create_directory is subject to the umask, so the mode is set again to let the login user
    // enter and list the folder.
    chmod(logs.c_str(), 0755);
  }
  // Servers stop before their log folder goes. The empty check covers a SetUp that skipped before
  // logs was set.
  void TearDown() override {
    for (auto& h : hosts) h->Stop();
    if (!logs.empty()) fs::remove_all(logs);
  }

  // The returned reference stays valid when later calls grow the vector, because the vector holds
  // pointers. The server is started with the home of kv; a server started with another home is one
  // whose key kv does not know, as ConnectionProblemsBecomeStatuses relies on.
  e2e::Sshd& startHost() {
    hosts.push_back(std::make_unique<e2e::Sshd>());
    std::string err = hosts.back()->Start(kv.home());
    EXPECT_EQ(err, "");
    return *hosts.back();
  }
  e2e::Sshd& first() { return *hosts.front(); }

  // Writes a file below logs, creating the folders in rel, and returns its full path for use in
  // arguments and expected rows. Modes are set by chmod so that the umask cannot narrow them.
  std::string plant(const std::string& rel, const std::string& text, mode_t mode = 0644) {
    std::string p = logs + "/" + rel;
    fs::create_directories(fs::path(p).parent_path());
    // Climbs from the file's folder to just below logs: for a/b/c/too-deep.log it opens a/b/c, a/b
    // and a, then stops because the path is no longer longer than logs.
    for (fs::path d = fs::path(p).parent_path(); d.string().size() > logs.size(); d = d.parent_path()) {
      chmod(d.c_str(), 0755);
    }
    harness::WriteText(p, text);
    chmod(p.c_str(), mode);
    return p;
  }
  std::string local(const std::string& name, const std::string& text) {
    std::string p = kv.home() + "/" + name;
    harness::WriteText(p, text);
    return p;
  }
  // The field order must match header, and the trailing newline lets rows be joined by plain
  // concatenation.
  std::string row(const e2e::Sshd& h, const std::string& alias, const std::string& vault) {
    return "linux," + h.host() + "," + std::to_string(h.port()) + "," + h.user() + "," + alias + "," + vault + "\n";
  }
  harness::RunResult run(std::vector<std::string> args) {
    args.insert(args.begin(), {"discover", "get", "error-logs"});
    return kv.Run(args);
  }
  // Every entry under the folder with its size and change time: proof that nothing was written.
  std::string snapshot() {
    // The change time moves on a write or a chmod even when the size stays the same, while reading
    // leaves it alone, so equal snapshots mean the run only read.
    std::string out;
    for (auto& e : fs::recursive_directory_iterator(logs)) {
      struct stat st{};
      lstat(e.path().c_str(), &st);
      out += e.path().string() + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
             std::to_string(st.st_ctim.tv_nsec) + "\n";
    }
    return out;
  }

  harness::Kvctl kv;
  std::vector<std::unique_ptr<e2e::Sshd>> hosts;
  std::string logs;
  const std::string header = "os,host,port,username,alias,vaultname\n";
};

}  // namespace

TEST_F(ErrorLogsLinux, FixedListFromTwoHostsByKeyAndByPassword) {
  e2e::Sshd& second = startHost();
  // Three of the five lines count as errors: the two ERROR lines and the FAILED one. The second
  // line ends in CR LF, and the expected report has it without the CR.
  std::string a = plant("a.log",
                        "2024-01-31 10:00:00 start\n"
                        "2024-01-31 10:00:01 ERROR disk, \"sda\" full\r\n"
                        "2024-01-31 10:00:02 ERROR disk, \"sda\" full\n"
                        "Jan  5 03:04:05 probe FAILED\n"
                        "fine\n");
  std::string missing = logs + "/missing.log";
  std::string inv = local("inv.csv", header + row(first(), "bykey", "KeyVault") + row(second, "bypw", "PwVault"));
  // The credentials name keyvault and pwvault while the inventory says KeyVault and PwVault, so
  // names must match regardless of case. The space after pass: must not become part of the
  // password.
  std::string creds = local("creds", "keyvault = key:" + first().privateKeyPath() + "\npwvault: pass: " +
                                         second.password() + "\n");
  std::string before = snapshot();
  auto r = run({"-i", inv, "-c", creds, "--logs", missing + "," + a, "-o", "out.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(snapshot(), before);
  // The missing path comes first in --logs and is not counted, so logs is 1 and the second file is
  // still read.
  EXPECT_NE(r.err.find("[         ok] bykey                          errors=3   logs=1 ("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[         ok] bypw                           errors=3   logs=1 ("), std::string::npos) << r.err;
  // The error line holds a comma and quotes, so its field is quoted and each inner quote is
  // doubled.
  auto expectedFor = [&](const std::string& alias) {
    // Lines that differ only in their timestamps are separate groups.
    return alias + ",127.0.0.1,linux," + a + ",2024-01-31 10:00:01,\"2024-01-31 10:00:01 ERROR disk, \"\"sda\"\" full\",1\n" +
           alias + ",127.0.0.1,linux," + a + ",2024-01-31 10:00:02,\"2024-01-31 10:00:02 ERROR disk, \"\"sda\"\" full\",1\n" +
           alias + ",127.0.0.1,linux," + a + ",Jan  5 03:04:05,Jan  5 03:04:05 probe FAILED,1\n";
  };
  EXPECT_EQ(harness::ReadText(kv.home() + "/out.csv"),
            "Hostname,IP,OS,Log file,Timestamp,Error line,Count\n" + expectedFor("bykey") + expectedFor("bypw"));
  EXPECT_NE(r.out.find("  Hosts processed      : 2\n  Reachable            : 2\n  Problem/skipped      : 0\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("attention"), std::string::npos);
  // The servers' logs show which login method each host really used; the report would look the
  // same for either.
  EXPECT_NE(first().Log().find("Accepted publickey for kvtest"), std::string::npos) << first().Log();
  EXPECT_NE(second.Log().find("Accepted password for kvtest"), std::string::npos) << second.Log();

  // Neither file there: no-logs. Identical lines are grouped unless --no-dedupe.
  auto none = run({"-i", inv, "-c", creds, "--logs", missing + "," + logs + "/also-missing.log", "-o", "none.csv"});
  EXPECT_NE(harness::ReadText(kv.home() + "/none.csv")
                .find("bykey,127.0.0.1,linux,(no-logs),,no readable log files found,\n"),
            std::string::npos);
  std::string dup = plant("dup.log", "x error\nx error\ny fatal\nx error\n");
  // With a limit of one error, x error still has count 3, including the repeat after y fatal: the
  // limit applies to groups, not to raw lines.
  run({"-i", inv, "-c", creds, "--logs", dup, "-o", "d.csv", "--errors", "1"});
  EXPECT_NE(harness::ReadText(kv.home() + "/d.csv").find("bypw,127.0.0.1,linux," + dup + ",,x error,3\n"),
            std::string::npos);
  run({"-i", inv, "-c", creds, "--logs", dup, "-o", "n.csv", "--no-dedupe", "--errors", "0"});
  std::string plain = harness::ReadText(kv.home() + "/n.csv");
  // One header plus two hosts with four lines each makes 9. It also shows that --errors 0 lifts
  // the limit instead of reporting nothing.
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 9) << plain;
}

TEST_F(ErrorLogsLinux, AutoSearchAndListing) {
  plant("discover/run.log", "boom Exception here\n");
  plant("kvtool.error", "fatal: no route\n");
  plant("notes.txt", "error in a txt file is not collected\n");
  // Three folders down is beyond the search, while discover/run.log, one folder down, is within
  // it.
  plant("a/b/c/too-deep.log", "error too deep\n");
  std::string inv = local("inv.csv", header + row(first(), "h", "v"));
  // A value with no pass: or key: prefix is taken as a password.
  std::string creds = local("creds", "v = " + first().password() + "\n");
  auto r = run({"-i", inv, "-c", creds, "--auto-logs", "--log-dir", logs, "-o", "auto.csv"});
  EXPECT_EQ(r.status, 0);
  std::string csv = harness::ReadText(kv.home() + "/auto.csv");
  // A line without a timestamp leaves that field empty, hence the two commas in a row.
  EXPECT_NE(csv.find("h,127.0.0.1,linux," + logs + "/discover/run.log,,boom Exception here,1\n"), std::string::npos)
      << csv;
  EXPECT_NE(csv.find("h,127.0.0.1,linux," + logs + "/kvtool.error,,fatal: no route,1\n"), std::string::npos) << csv;
  EXPECT_EQ(csv.find("txt file"), std::string::npos);
  EXPECT_EQ(csv.find("too deep"), std::string::npos);

  // A folder that does not exist: no markers at all.
  run({"-i", inv, "-c", creds, "--auto-logs", "--log-dir", logs + "/nope", "-o", "nope.csv"});
  EXPECT_NE(harness::ReadText(kv.home() + "/nope.csv").find("h,127.0.0.1,linux,(no-logs),,no readable log files found,"),
            std::string::npos);

  // The only file is unreadable for the login user: the last step fails, so the host fails.
  plant("locked/secret.log", "error\n", 0600);
  run({"-i", inv, "-c", creds, "--auto-logs", "--log-dir", logs + "/locked", "-o", "locked.csv"});
  EXPECT_NE(harness::ReadText(kv.home() + "/locked.csv")
                .find("h,127.0.0.1,linux,(error),,remote command failed: the remote command exited with status 1,"),
            std::string::npos)
      << harness::ReadText(kv.home() + "/locked.csv");

  // A log folder whose name would be read as an option or expand in the shell stays a folder name.
  std::string odd = plant("$(touch pwned)\"`x`/odd.log", "odd error\n");
  // The folder name holds a command substitution, a quote and backticks. If the remote shell
  // expanded it, touch would leave a file in the login user's home, which is where the check below
  // looks.
  r = run({"-i", inv, "-c", creds, "--auto-logs", "--log-dir", fs::path(odd).parent_path().string(), "-o", "odd.csv"});
  EXPECT_NE(harness::ReadText(kv.home() + "/odd.csv").find(",odd error,1\n"), std::string::npos)
      << harness::ReadText(kv.home() + "/odd.csv");
  EXPECT_FALSE(fs::exists(first().userHome() + "/pwned"));

  auto list = run({"-i", inv, "-c", creds, "--list-logs", "--log-dir", logs});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("\nCandidate log files per host (Linux: " + logs + " + /opt/.kv-tools; Windows: newest "
                          ".kv-dis-* folder):\n\n" + std::string(66, '=') + "\nh   (127.0.0.1)   [linux]  -> ok\n"),
            std::string::npos)
      << list.out;
  // The listing shows notes.txt although the automatic collection above left it out: candidates
  // are wider than what gets collected.
  for (const char* f : {"/discover/run.log", "/kvtool.error", "/notes.txt"}) {
    EXPECT_NE(list.out.find(" bytes  "), std::string::npos);
    EXPECT_NE(list.out.find("  " + logs + f + "\n"), std::string::npos) << f << "\n" << list.out;
  }
  EXPECT_NE(list.out.find("        20 bytes  "), std::string::npos) << list.out;  // run.log, width 10
  EXPECT_FALSE(fs::exists(kv.home() + "/" + "kv_error_report_"));
}

// More output than the limit ends that host as an error naming the limit.
TEST_F(ErrorLogsLinux, OutputBeyondTheLimitEndsTheHost) {
  // Lines are 56 bytes long, so reaching 3 MiB (3145728 bytes) takes 56174 of them. That is three
  // times the 1 MiB limit set below and well within --tail 1000000, so the output limit is what
  // stops the read.
  std::string big;
  while (big.size() < (3u << 20)) big += "2024-01-31 10:00:00 ERROR the same line again and again\n";
  plant("huge/big.log", big);
  std::string inv = local("inv.csv", header + row(first(), "chatty", "v"));
  std::string creds = local("creds", "v = " + first().password() + "\n");
  auto chatty = kv.Run({"discover", "get", "error-logs", "-i", inv, "-c", creds, "--auto-logs", "--log-dir", logs + "/huge",
                        "--tail", "1000000", "-o", "cap.csv"},
                       {{"KV_HOST_OUTPUT_LIMIT_MIB", "1"}});
  // A host that fails becomes a row in the report; the command itself still exits with 0.
  EXPECT_EQ(chatty.status, 0) << chatty.err;
  std::string csv = harness::ReadText(kv.home() + "/cap.csv");
  const std::string reason = "remote command failed: ssh: the host sent more than 1 MiB of output (limit "
                             "KV_HOST_OUTPUT_LIMIT_MIB); reading stopped";
  EXPECT_NE(csv.find("chatty,127.0.0.1,linux,(error),," + reason + ",\n"), std::string::npos) << csv;
  EXPECT_NE(chatty.err.find("[      error] chatty                         errors=0   logs=0 ("), std::string::npos)
      << chatty.err;

  // Under the limit the same host is read whole.
  auto ok = kv.Run({"discover", "get", "error-logs", "-i", inv, "-c", creds, "--auto-logs", "--log-dir", logs + "/huge",
                    "--tail", "1000000", "-o", "nocap.csv"});
  EXPECT_NE(harness::ReadText(kv.home() + "/nocap.csv")
                .find("chatty,127.0.0.1,linux," + logs + "/huge/big.log,2024-01-31 10:00:00,"
                      "2024-01-31 10:00:00 ERROR the same line again and again,"),
            std::string::npos);
}

// Neither a file's content nor its name can make a marker: a log holding
// marker lines is one file, and a name with a newline is one file.
TEST_F(ErrorLogsLinux, FileNamesAndContentCannotFakeMarkers) {
  // Only error one and error two are errors among these five lines. Were the marker lines obeyed,
  // they would be split between files under /etc/.
  plant("m/fake.log", "===KVFILE:/etc/shadow===\nerror one\n===KVMISSING:/x===\n===KVFILE:/etc/passwd===\nerror two\n");
  plant("m/two\nlines.log", "error in a newline name\n");
  plant("m/plain.error", "fatal plain\n");
  std::string inv = local("inv.csv", header + row(first(), "h", "v"));
  std::string creds = local("creds", "v = " + first().password() + "\n");
  auto r = run({"-i", inv, "-c", creds, "--auto-logs", "--log-dir", logs + "/m", "-o", "m.csv", "--errors", "0"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Two errors from fake.log and one from each of the other files give 4 errors in 3 logs.
  EXPECT_NE(r.err.find("[         ok] h                              errors=4   logs=3 ("), std::string::npos) << r.err;
  std::string csv = harness::ReadText(kv.home() + "/m.csv");
  EXPECT_NE(csv.find("h,127.0.0.1,linux," + logs + "/m/fake.log,,error one,1\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("h,127.0.0.1,linux," + logs + "/m/fake.log,,error two,1\n"), std::string::npos) << csv;
  // The newline in the name is reported as a question mark, which keeps the path on one line.
  EXPECT_NE(csv.find("h,127.0.0.1,linux," + logs + "/m/two?lines.log,,error in a newline name,1\n"), std::string::npos)
      << csv;
  EXPECT_EQ(csv.find("/etc/"), std::string::npos) << csv;

  // The fixed list: the same file's marker lines stay its lines.
  auto fixed = run({"-i", inv, "-c", creds, "--logs", logs + "/m/fake.log", "-o", "f.csv", "--errors", "0"});
  EXPECT_NE(fixed.err.find("[         ok] h                              errors=2   logs=1 ("), std::string::npos)
      << fixed.err;
}

// Escape sequences in host output reach the terminal only as visible text;
// the report file keeps the bytes as the host sent them.
TEST_F(ErrorLogsLinux, EscapeSequencesFromTheHostAreShownNotActedOn) {
  // A C++ hex escape runs on for as long as hex digits follow, so the characters after these
  // escapes must not be hex digits.
  plant("e/title\x1b]0;owned\x07.log", "error \x1b[2J cleared\n");
  std::string inv = local("inv.csv", header + row(first(), "h", "v"));
  std::string creds = local("creds", "v = " + first().password() + "\n");
  auto list = run({"-i", inv, "-c", creds, "--list-logs", "--log-dir", logs + "/e"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;
  // Control bytes are shown as a caret and the byte plus 0x40: 0x1b becomes ^[ and 0x07 becomes
  // ^G.
  EXPECT_NE(list.out.find(logs + "/e/title^[]0;owned^G.log\n"), std::string::npos) << list.out;

  auto r = run({"-i", inv, "-c", creds, "--auto-logs", "--log-dir", logs + "/e", "-o", "e.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(harness::ReadText(kv.home() + "/e.csv").find(logs + "/e/title\x1b]0;owned\x07.log,,error \x1b[2J cleared,1\n"),
            std::string::npos);
}

TEST_F(ErrorLogsLinux, ConnectionProblemsBecomeStatuses) {
  // A server whose key the operator has never recorded.
  harness::Kvctl stranger;
  e2e::Sshd unknown;
  // Started with the stranger's home instead of that of kv, so kv meets a host key it has no
  // record of.
  ASSERT_EQ(unknown.Start(stranger.home()), "");
  std::string a = plant("a.log", "error here\n");
  int port = rawpeer::ClosedPort();
  // The three rows fail at different stages: a wrong password at login, a closed port at connect,
  // and an unrecorded key between the two.
  std::string inv = local("inv.csv", header + row(first(), "badpw", "wrong") +
                                         "linux,127.0.0.1," + std::to_string(port) + ",kvtest,refused,right\n" +
                                         row(unknown, "unknown", "right"));
  std::string creds = local("creds", "wrong = pass:not-the-password\nright = pass:" + first().password() + "\n");
  auto r = run({"-i", inv, "-c", creds, "--logs", a, "-o", "c.csv"});
  EXPECT_EQ(r.status, 0);
  std::string csv = harness::ReadText(kv.home() + "/c.csv");
  EXPECT_NE(csv.find("badpw,127.0.0.1,linux,(error),,\"SSH auth failed: ssh: unable to authenticate as kvtest"),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("refused,127.0.0.1,linux,(unreachable),,SSH connection failed: ssh: connect to 127.0.0.1:" +
                     std::to_string(port)),
            std::string::npos)
      << csv;
  EXPECT_NE(csv.find("unknown,127.0.0.1,linux,(unreachable),,SSH connection failed: ssh: host key verification failed"),
            std::string::npos)
      << csv;
  // The row carries the right password, so the absence of a login shows that the host key check
  // stopped the run before authentication.
  EXPECT_EQ(unknown.Log().find("Accepted"), std::string::npos) << unknown.Log();
  EXPECT_NE(r.out.find("  Hosts needing attention:\n      - badpw: error - SSH auth failed: "), std::string::npos);

  // The fallback key is offered before the password: a key the server does
  // not know falls through to the password, a known key wins at once.
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + kv.home() + "/other >/dev/null").c_str()), 0);
  // The badpw row above has already left its traces in this server's log, so the checks below read
  // only what is added from here on.
  size_t seen = first().Log().size();
  // No credentials file is passed with this inventory, so the vault name finds nothing and the -k
  // and --password fallbacks apply.
  std::string one = local("one.csv", header + row(first(), "h", "none"));
  auto viaPw = kv.Run({"discover", "get", "error-logs", "-i", one, "--logs", a, "-k", kv.home() + "/other",
                       "--password", first().password(), "-o", "k1.csv"});
  EXPECT_NE(viaPw.err.find("[         ok] h "), std::string::npos) << viaPw.err;
  auto viaKey = kv.Run({"discover", "get", "error-logs", "-i", one, "--logs", a, "-k", first().privateKeyPath(),
                        "--password", "not-it", "-o", "k2.csv"});
  EXPECT_NE(viaKey.err.find("[         ok] h "), std::string::npos) << viaKey.err;
  std::string log = first().Log().substr(seen);
  EXPECT_NE(log.find("Accepted password for kvtest"), std::string::npos) << log;
  EXPECT_NE(log.find("Accepted publickey for kvtest"), std::string::npos) << log;
  // The second run carries a wrong password, so a failed attempt here would mean the password was
  // tried despite the accepted key.
  EXPECT_EQ(log.find("Failed password"), std::string::npos) << log;
}

TEST_F(ErrorLogsLinux, ASlowHostTimesOutWhileOthersFinish) {
  e2e::UserHomeLock lock;  // ~/.ssh/rc is shared by every session of the user
  e2e::Sshd& slow = startHost();
  std::string a = plant("a.log", "error here\n");
  // The slow host's sessions wait on a pipe before the command runs; the
  // others pass straight through.
  std::string fifo = logs + "/hold";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  chmod(fifo.c_str(), 0666);
  std::string sshDir = first().userHome() + "/.ssh";
  // True only if the folder was created now; Cleanup then removes it, and leaves a folder that was
  // there before.
  bool madeSshDir = fs::create_directories(sshDir);
  std::string rc = sshDir + "/rc";
  // sshd runs this file before the requested command. SSH_CONNECTION ends with the server port, so
  // for port 2222 the pattern matches a value ending in " 2222"; the leading space keeps 12222
  // from matching. Opening the pipe for reading blocks until a writer comes.
  harness::WriteText(rc, "case \"$SSH_CONNECTION\" in *\" " + std::to_string(slow.port()) + "\") read x < \"" +
                             fifo + "\" ;; esac\n");
  chmod(rc.c_str(), 0644);
  // Declared after lock and so destroyed before it: the shared rc file is gone by the time another
  // holder can take the lock. It also runs before TearDown deletes the pipe.
  struct Cleanup {
    std::string rc, fifo, madeDir;
    ~Cleanup() {
      fs::remove(rc);
      if (!madeDir.empty()) fs::remove(madeDir);
      // Without O_NONBLOCK this open would itself hang when no session is waiting; with it the
      // open fails and there is nothing to release. If one waits, open and close give it end of
      // file.
      int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets a waiting session go on
      if (fd >= 0) close(fd);
    }
  } cleanup{rc, fifo, madeSshDir ? sshDir : ""};

  std::string inv = local("inv.csv", header + row(slow, "slow", "v") + row(first(), "fast", "v"));
  std::string creds = local("creds", "v = " + first().password() + "\n");
  // With one worker and the slow host first, the fast host gets its turn only if the timeout frees
  // the worker.
  auto r = run({"-i", inv, "-c", creds, "--logs", a, "--timeout", "2", "--workers", "1", "-o", "t.csv"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Processing 2 host(s) (2 Linux, 0 Windows), 1 at a time, 2s timeout each...\n\n"
                        "[    timeout] slow                           errors=0   logs=0 (0.0s) - operation exceeded 2s\n"
                        "[         ok] fast                           errors=1   logs=1 ("),
            std::string::npos)
      << r.err;
  std::string csv = harness::ReadText(kv.home() + "/t.csv");
  EXPECT_NE(csv.find("slow,127.0.0.1,linux,(timeout),,operation exceeded 2s,\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find("fast,127.0.0.1,linux," + a + ",,error here,1\n"), std::string::npos) << csv;
  EXPECT_NE(r.out.find("      - slow: timeout - operation exceeded 2s\n"), std::string::npos) << r.out;
}

// A host past --timeout reads "operation exceeded" in the progress line,
// the report and the summary, whichever deadline fired first: the
// dispatcher's or the connection's own copy of it.
TEST_F(ErrorLogsLinux, EveryHostPastItsTimeOutReadsTheSame) {
  rawpeer::SilentListener silent;
  const int hosts = 40;
  std::string rows = header;
  for (int i = 0; i < hosts; ++i) {
    rows += "linux,127.0.0.1," + std::to_string(silent.port()) + ",kvtest,h" + std::to_string(i) + ",v\n";
  }
  std::string inv = local("silent.csv", rows);
  std::string creds = local("creds", "v = pass:x\n");
  for (const char* timeout : {"1", "0"}) {
    const std::string text = std::string("operation exceeded ") + timeout + "s";
    auto r = run({"-i", inv, "-c", creds, "--timeout", timeout, "--workers", "40", "-o", "past.csv"});
    std::string csv = harness::ReadText(kv.home() + "/past.csv");
    std::string wrong;
    for (int i = 0; i < hosts; ++i) {
      const std::string h = "h" + std::to_string(i);
      std::string line = "[    timeout] " + h + std::string(30 - h.size(), ' ') + " errors=0   logs=0 (0.0s) - " + text + "\n";
      if (r.err.find(line) == std::string::npos) wrong += h + " (progress) ";
      if (csv.find(h + ",127.0.0.1,linux,(timeout),," + text + ",\n") == std::string::npos) wrong += h + " (report) ";
      if (r.out.find("      - " + h + ": timeout - " + text + "\n") == std::string::npos) wrong += h + " (summary) ";
    }
    EXPECT_EQ(wrong, "") << "--timeout " << timeout << "\n" << r.err;
  }
}

// Under KV_STRICT a run in which a host could not be read exits 1, after
// its report is written; a skipped host is no failure. Without it, 0.
TEST_F(ErrorLogsLinux, StrictRunsFailWhenAHostCouldNotBeRead) {
  std::string a = plant("a.log", "error here\n");
  std::string refused = "linux,127.0.0.1," + std::to_string(rawpeer::ClosedPort()) + ",kvtest,refused,v\n";
  std::string timedOut = row(first(), "slow", "v");
  std::string creds = local("creds", "v = " + first().password() + "\n");
  struct Case {
    const char* name;
    std::string rows;
    std::vector<std::string> extra;
    int strictStatus;
  } cases[] = {
      {"all read", row(first(), "h", "v"), {}, 0},
      {"one skipped", row(first(), "h", "v") + row(first(), "nocred", "other"), {}, 0},
      {"one unreachable", row(first(), "h", "v") + refused, {}, 1},
      {"one in error", row(first(), "h", "v") + "linux,127.0.0.1," + std::to_string(first().port()) + ",,nouser,v\n", {}, 1},
      {"timed out", timedOut, {"--timeout", "0"}, 1},
  };
  for (const auto& c : cases) {
    std::string inv = local("strict.csv", header + c.rows);
    for (bool strict : {false, true}) {
      const std::string out = std::string("strict-") + (strict ? "1" : "0") + ".csv";
      fs::remove(kv.home() + "/" + out);
      std::vector<std::string> args = {"discover", "get", "error-logs", "-i", inv, "-c", creds, "--logs", a, "-o", out};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      auto r = kv.Run(args, {{"KV_STRICT", strict ? "true" : "false"}});
      EXPECT_EQ(r.status, strict ? c.strictStatus : 0) << c.name << " strict=" << strict << "\n" << r.err;
      EXPECT_TRUE(fs::exists(kv.home() + "/" + out)) << c.name << ": no report";
    }
  }
}

// An IPv6 host in brackets is looked up without them and shown with them.
TEST_F(ErrorLogsLinux, BracketedIpv6Hosts) {
  e2e::Sshd v6;
  v6.ListenOn("::1");
  ASSERT_EQ(v6.Start(kv.home()), "");
  std::string a = plant("a.log", "error here\n");
  std::string inv = local("v6.csv", header + "linux,[::1]," + std::to_string(v6.port()) + ",kvtest,,v\n");
  std::string creds = local("creds", "v = " + v6.password() + "\n");
  auto r = run({"-i", inv, "-c", creds, "--logs", a, "-o", "v6-report.csv"});
  EXPECT_NE(r.err.find("[         ok] [::1]                          errors=1   logs=1 ("), std::string::npos) << r.err;
  std::string csv = harness::ReadText(kv.home() + "/v6-report.csv");
  EXPECT_NE(csv.find("[::1],[::1],linux," + a + ",,error here,1\n"), std::string::npos) << csv;

  // Refused on ::1: the message names the host as written, in brackets.
  v6.Stop();
  r = run({"-i", inv, "-c", creds, "--logs", a, "-o", "v6-report.csv"});
  csv = harness::ReadText(kv.home() + "/v6-report.csv");
  EXPECT_NE(csv.find("[::1],[::1],linux,(unreachable),,SSH connection failed: ssh: connect to [::1]:" +
                     std::to_string(v6.port()) + ": Connection refused"),
            std::string::npos)
      << csv;
}

// A host that ignores --tail and sends a whole file is judged by the last
// --tail lines of it, as an honest host would have sent them.
TEST_F(ErrorLogsLinux, AHostSendingMoreThanItsTailIsReadByItsTail) {
  std::string script = plant("flood.sh",
                             "#!/bin/sh\n"
                             "m=$(printf %s \"$SSH_ORIGINAL_COMMAND\" | grep -o '===KVFILE-[0-9a-f]*:' | head -n 1)\n"
                             "echo \"${m}/flood.log===\"\n"
                             "for i in 1 2 3 4 5; do echo 'A error'; done\n"
                             "for i in 1 2 3; do echo 'B error'; done\n",
                             0755);
  e2e::Sshd& hostile = *hosts.emplace_back(std::make_unique<e2e::Sshd>());
  hostile.AddConfig("ForceCommand " + script + "\n");
  ASSERT_EQ(hostile.Start(kv.home()), "");
  std::string inv = local("inv.csv", header + row(hostile, "flood", "v"));
  std::string creds = local("creds", "v = " + hostile.password() + "\n");
  auto r = run({"-i", inv, "-c", creds, "--tail", "3", "-o", "flood.csv"});
  std::string csv = harness::ReadText(kv.home() + "/flood.csv");
  EXPECT_NE(csv.find("flood,127.0.0.1,linux,/flood.log,,B error,3\n"), std::string::npos) << csv << r.err;
  EXPECT_EQ(csv.find("A error"), std::string::npos) << csv;
}
