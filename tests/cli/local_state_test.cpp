// Local state under stress: the session file against symlinks, foreign or
// open folders, a full disk and concurrent runs; signals at a prompt and
// during bulk discovery.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"
#include "cli/offline_support.hpp"
#include "cli/raw_peer.hpp"

namespace {

using harness::Kvctl;
namespace fs = std::filesystem;

// Gives each test its own running simulator, so a test that expects no requests cannot see those
// of another.
class LocalState : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GT(sim.Start(), 0); }
  harness::RunResult login(const Kvctl& kv) const {
    return kv.Run({"login", "-u", "admin@korvel.local", "-p", pw, "-s", sim.BaseUrl()});
  }
  sim::Appliance sim{sim::Options{}};
  // Taken from default Options, as sim is built from them too, so the two passwords agree.
  std::string pw = sim::Options{}.password;
};

// Uses lstat, so a symbolic link is described itself and not its target. A missing path gives 0,
// which matches neither mode expected below, and the mask keeps the setuid, setgid and sticky bits
// so that a stray one shows up as a difference.
unsigned localStateMode(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST_F(LocalState, SessionFolderIsTightenedAndForeignOrLinkedPlacesAreRefused) {
  // An open folder is tightened to owner-only.
  Kvctl open;
  fs::create_directories(open.home() + "/.korvel");
  // The mode is set by a separate chmod because the umask would trim the one given at creation.
  chmod((open.home() + "/.korvel").c_str(), 0777);
  auto r = login(open);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(localStateMode(open.home() + "/.korvel"), 0700u);
  EXPECT_EQ(localStateMode(open.home() + "/.korvel/config.json"), 0600u);

  // A symlink at the session path: refused, its target untouched.
  Kvctl linked;
  const std::string victim = linked.home() + "/someone-elses-file";
  harness::WriteText(victim, "precious");
  fs::create_directories(linked.home() + "/.korvel");
  fs::create_symlink(victim, linked.home() + "/.korvel/config.json");
  r = login(linked);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("refusing " + linked.home() + "/.korvel/config.json: it is a symbolic link\n"),
            std::string::npos) << r.err;
  // The refusal message alone would not show this: the unchanged text proves that nothing was
  // written through the link before the run gave up.
  EXPECT_EQ(harness::ReadText(victim), "precious");

  // A symlinked folder and a folder of another user: refused.
  Kvctl dirLink;
  fs::create_directories(dirLink.home() + "/elsewhere");
  fs::create_directory_symlink(dirLink.home() + "/elsewhere", dirLink.home() + "/.korvel");
  r = login(dirLink);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("refusing " + dirLink.home() + "/.korvel: it is a symbolic link\n"), std::string::npos) << r.err;
  // With the folder itself linked, a session file written through it would turn up here.
  EXPECT_TRUE(fs::is_empty(dirLink.home() + "/elsewhere"));

  // Only this last part needs root, so the skip comes after the other checks have already run;
  // without root the test is still reported as skipped.
  if (geteuid() != 0) GTEST_SKIP() << "changing a folder's owner needs root";
  Kvctl foreign;
  fs::create_directories(foreign.home() + "/.korvel");
  ASSERT_EQ(chown((foreign.home() + "/.korvel").c_str(), 65534, 65534), 0);
  // Root could write into this folder whatever its mode, so the refusal has to come from comparing
  // the owner and not from a failed write.
  r = login(foreign);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("refusing " + foreign.home() + "/.korvel: it belongs to user id 65534, not to you\n"),
            std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(foreign.home() + "/.korvel/config.json"));
}

// A full disk: the login says so, is no success, and the session that was
// there before still works.
TEST_F(LocalState, FullDiskKeepsThePreviousSession) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  Kvctl kv;
  const std::string mnt = kv.home() + "/small";
  fs::create_directories(mnt);
  ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k,mode=0755"), 0) << std::strerror(errno);
  // Unmounts on every way out of the test, including a failed ASSERT, which returns early. It is
  // declared after kv and therefore destroyed first, so the mount is gone before kv is torn down.
  // MNT_DETACH lets the unmount succeed even while something in it is still open.
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  kv.env["HOME"] = mnt;

  auto first = kv.Run({"login", "-u", "admin@korvel.local", "-p", pw, "-s", sim.BaseUrl()}, {{"HOME", mnt}});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string before = harness::ReadText(mnt + "/.korvel/config.json");
  // An empty text here would make the later comparison with the session file meaningless.
  ASSERT_FALSE(before.empty());
  {
    std::ofstream fill(mnt + "/fill", std::ios::binary);
    std::string block(4096, 'x');
    // The flush in the condition forces each block out, since a buffered write would report the
    // full disk only later. With 64 KiB in all, at most 16 blocks of 4096 bytes fit, so the loop
    // ends quickly. The enclosing braces close the stream before the next login.
    while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
    }
  }
  auto r = kv.Run({"login", "-u", "admin@korvel.local", "-p", pw, "-s", sim.BaseUrl()}, {{"HOME", mnt}});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out.find("successful"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find(": no space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(harness::ReadText(mnt + "/.korvel/config.json"), before);
  // A login that fails halfway must also clear up whatever it wrote beside the session file.
  for (const auto& e : fs::directory_iterator(mnt + "/.korvel")) {
    EXPECT_EQ(e.path().filename(), "config.json") << "left behind: " << e.path();
  }
}

// Ten logins at once, many times over, and a reader that never sees a
// partial or empty session file.
TEST_F(LocalState, ConcurrentLoginsNeverCorruptTheSession) {
  Kvctl kv;
  // The file has to exist before the reader starts, because a missing file reads as empty text and
  // would count as corruption.
  ASSERT_EQ(login(kv).status, 0);
  const std::string path = kv.home() + "/.korvel/config.json";
  std::atomic<bool> done{false};
  std::atomic<int> reads{0};
  std::string bad;
  std::thread reader([&] {
    while (!done.load()) {
      // The path is opened anew on each pass, so the reader meets whichever file stands there at
      // that moment, also while logins are replacing it.
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // accept only checks the syntax and builds nothing; it rejects empty text as well as a
      // cut-off object.
      if (!nlohmann::json::accept(text)) {
        bad = text.empty() ? "(empty)" : text;
        return;
      }
      ++reads;
    }
  });
  for (int round = 0; round < 15 && bad.empty(); ++round) {
    std::vector<std::thread> runs;
    // Each thread writes its own element of a vector that never grows meanwhile, so no lock is
    // needed. The starting -1 cannot pass for success.
    std::vector<int> status(10, -1);
    // i is captured by value, as the loop changes it while the threads are starting.
    for (int i = 0; i < 10; ++i) runs.emplace_back([&, i] { status[i] = login(kv).status; });
    for (auto& t : runs) t.join();
    for (int s : status) EXPECT_EQ(s, 0) << "round " << round;
  }
  // Has to come before the join, or the reader would loop forever.
  done = true;
  reader.join();
  EXPECT_EQ(bad, "") << "the reader saw a partial session file";
  // Without a single completed read the test would have proved nothing about the file.
  EXPECT_GT(reads.load(), 0);
  EXPECT_TRUE(nlohmann::json::accept(harness::ReadText(path)));
  for (const auto& e : fs::directory_iterator(kv.home() + "/.korvel")) {
    EXPECT_EQ(e.path().filename(), "config.json") << "left behind: " << e.path();
  }
}

// Ctrl-C or Ctrl-\ at each password prompt: the run ends with 128 + the
// signal and the terminal echoes again.
TEST_F(LocalState, InterruptAtEveryPasswordPromptRestoresEcho) {
  Kvctl kv;
  // Each inventory holds one operating system only, so each error-logs run stops at the password
  // prompt for that system.
  harness::WriteText(kv.home() + "/linux.csv", "os,host,vaultname\nlinux,10.0.0.1,v\n");
  harness::WriteText(kv.home() + "/windows.csv", "os,host,vaultname\nwindows,10.0.0.2,v\n");
  struct Case {
    std::vector<std::string> args;
    std::string prompt;
  } cases[] = {
      {{"login", "-u", "admin@korvel.local", "-s", sim.BaseUrl()}, "Enter password: "},
      {{"discover", "get", "error-logs", "-i", kv.home() + "/linux.csv", "--skip-windows"},
       "Linux SSH password (all Linux hosts): "},
      {{"discover", "get", "error-logs", "-i", kv.home() + "/windows.csv", "--krb5-config", "/dev/null"},
       "Windows domain password (all Windows hosts, blank to skip): "},
  };
  const struct {
    const char* key;
    int signal;
  } keys[] = {{"\x03", SIGINT}, {"\x1c", SIGQUIT}};
  for (const auto& k : keys) {
    for (const auto& c : cases) {
      auto r = kv.RunOnTerminal(c.args, c.prompt, k.key);
      EXPECT_NE(r.out.find(c.prompt), std::string::npos) << r.out;
      // 130 for SIGINT (2) and 131 for SIGQUIT (3).
      EXPECT_EQ(r.status, 128 + k.signal) << c.prompt << r.out;
      EXPECT_TRUE(r.terminalEchoAfter) << c.prompt << " signal " << k.signal;
    }
  }
  // The login was broken off before it contacted the server.
  EXPECT_TRUE(sim.Requests().empty());
}

// Any signal that ends the run at a prompt gives the terminal back: those
// sent from outside end it with 128 + the signal, a crash keeps its own
// death.
TEST_F(LocalState, EverySignalThatEndsARunAtAPromptRestoresEcho) {
  Kvctl kv;
  // SIGKILL and SIGSTOP are absent because a process cannot catch them and so has no chance to
  // restore the terminal.
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT,
                  SIGRTMIN, SIGRTMAX, SIGABRT, SIGXCPU, SIGXFSZ, SIGSYS, SIGTRAP}) {
    auto r = kv.RunOnTerminal({"login", "-u", "admin@korvel.local", "-s", sim.BaseUrl()}, "Enter password: ", "", sig);
    // One number covers both kinds of ending: 143 for SIGTERM, 134 for SIGABRT.
    EXPECT_EQ(r.status, 128 + sig) << strsignal(sig) << "\n" << r.out;
    EXPECT_TRUE(r.terminalEchoAfter) << strsignal(sig);
  }
  EXPECT_TRUE(sim.Requests().empty());
}

// Finds direct children by reading the parent id of each process in /proc; grandchildren are not
// included. A child that has ended but has not been waited for still counts, as its entry remains.
std::vector<pid_t> localStateChildren(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    // Only the entries named by digits alone are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one. From "12 (a) b) S 77" the scan reads state S and parent 77. A
    // process that ended since the listing leaves an empty line, which is skipped here.
    size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
      out.push_back(std::stoi(name));
    }
  }
  return out;
}

// SIGTERM to a bulk run: its child run ends too and the parent reports 143.
TEST_F(LocalState, TerminatedBulkRunLeavesNoChild) {
  Kvctl kv;
  ASSERT_TRUE(offline_support::MakeToolArchives(kv.home() + "/.korvel"));
  // A host that takes connections and never says a word.
  rawpeer::SilentListener silent;
  const int port = silent.port();
  const std::string inv = kv.home() + "/inventory.csv";
  harness::WriteText(inv, "linux,127.0.0.1,root,pw," + std::to_string(port) + "\n");

  // Start returns without waiting, so the test can watch the run from outside and has to collect
  // it itself with waitpid.
  const pid_t parent = kv.Start({"discover", "local", "--inventory", inv, "--out-dir", kv.home()});
  std::vector<pid_t> children;
  // Polls for up to 5 seconds (500 times 10 ms) and stops as soon as a child shows up.
  for (int i = 0; i < 500 && children.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    children = localStateChildren(parent);
  }
  // The inventory has one host, so one child is expected.
  ASSERT_EQ(children.size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the child is inside its connection
  kill(parent, SIGTERM);
  int st = 0;
  ASSERT_EQ(waitpid(parent, &st, 0), parent);
  // The parent must have caught the signal and exited by itself; a process killed by SIGTERM
  // directly would fail this check.
  EXPECT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 128 + SIGTERM);
  for (pid_t c : children) {
    // A zombie keeps its /proc entry, so this asks for the child to be both ended and reaped.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(c))) << "child " << c << " survived";
    // Keeps a survivor from outliving the failed test.
    if (fs::exists("/proc/" + std::to_string(c))) kill(c, SIGKILL);
  }
}

// Runs kvctl under `sh -c '<limits> && exec <launcher> kvctl ...'`, output to files.
harness::RunResult runUnderLimits(const Kvctl& kv, const std::string& limits, const std::vector<std::string>& args,
                                  const std::string& launcher = "") {
  // sh takes the first argument after the script as $0, here the program, and the rest as $@, so
  // no argument needs quoting. exec keeps the process id, so the waitpid below sees kvctl's own
  // status, and && prevents a run without the limit if setting it fails.
  std::string cmd = limits + " && exec " + launcher + " \"$0\" \"$@\"";
  std::vector<std::string> all = {"/bin/sh", "-c", cmd, KVCTL_BINARY};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings in all, which must not change from here until the spawn; the
  // same holds for envs.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The whole environment of the run, so no setting of the test process can leak into it.
  std::vector<std::string> envs = {"HOME=" + kv.home(), "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = kv.home() + "/run.out", err = kv.home() + "/run.err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // Files instead of pipes: nobody has to drain them, so waiting for the process cannot deadlock
  // on a full pipe. They are opened before the launcher runs, so a run that changes its user can
  // still write to them.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&fa, kv.home().c_str());
  pid_t pid = -1;
  harness::RunResult r;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) == 0) {
    int st = 0;
    waitpid(pid, &st, 0);
    // Death by a signal is reported the way a shell does it, such as 139 for signal 11.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  posix_spawn_file_actions_destroy(&fa);
  r.out = harness::ReadText(out);
  r.err = harness::ReadText(err);
  return r;
}

// 500 hosts, 500 workers asked, 256 open files allowed: the run sizes itself
// to the limit, says so once, fails no host for want of a local descriptor,
// and writes the report.
TEST(LocalLimits, ErrorLogCollectionFitsTheOpenFileLimit) {
  Kvctl kv;
  // Hosts that refuse at once: each run's descriptors come straight back, so
  // any shortage is of the run's own making.
  const std::string port = std::to_string(rawpeer::ClosedPort());
  std::string inv = "os,host,vaultname,port\n";
  // All rows name the same address and closed port; the run still has to treat them as 500
  // separate hosts.
  for (int i = 0; i < 500; ++i) inv += "linux,127.0.0.1,v," + port + "\n";
  harness::WriteText(kv.home() + "/inv.csv", inv);
  harness::WriteText(kv.home() + "/creds", "v = pw\n");
  // The soft and the hard limit are both set by ulimit -n, so the run cannot raise its way out of
  // it.
  auto r = runUnderLimits(kv, "ulimit -n 256",
                          {"discover", "get", "error-logs", "-i", kv.home() + "/inv.csv", "-c", kv.home() + "/creds",
                           "--skip-windows", "--username", "op", "--workers", "500", "--timeout", "1", "-o",
                           kv.home() + "/report.csv"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[info] --workers lowered from 500 to "), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err.find("open files"), std::string::npos) << r.err.substr(0, 2000);
  const std::string report = harness::ReadText(kv.home() + "/report.csv");
  // One header line and 500 host lines.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 501) << report.substr(0, 2000);
  // A host that failed for lack of descriptors could carry the error in its report line instead of
  // on the error stream, so both are searched.
  EXPECT_EQ(report.find("open files"), std::string::npos) << report.substr(0, 2000);
}

// A thread limit (it binds users other than root): the run fits itself into
// it instead of aborting, and the report is written.
TEST(LocalLimits, ErrorLogCollectionFitsTheThreadLimit) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  Kvctl kv;
  // The run gives up root before it starts, so the folder has to belong to that user for the
  // report to be written.
  ASSERT_EQ(chown(kv.home().c_str(), 65534, 65534), 0);
  const std::string port = std::to_string(rawpeer::ClosedPort());
  std::string inv = "os,host,vaultname,port\n";
  for (int i = 0; i < 200; ++i) inv += "linux,127.0.0.1,v," + port + "\n";
  harness::WriteText(kv.home() + "/inv.csv", inv);
  harness::WriteText(kv.home() + "/creds", "v = pw\n");
  // The limit comes from the launcher here, so "true" merely fills the place before &&. prlimit
  // sets the limit, setpriv then changes the user, and each replaces itself with the next program
  // until kvctl runs. With 100 workers asked and 40 processes or threads allowed for that user,
  // the count must come down.
  auto r = runUnderLimits(kv, "true",
                          {"discover", "get", "error-logs", "-i", kv.home() + "/inv.csv", "-c", kv.home() + "/creds",
                           "--skip-windows", "--username", "op", "--workers", "100", "-o", kv.home() + "/report.csv"},
                          "prlimit --nproc=40:40 setpriv --reuid=65534 --regid=65534 --clear-groups");
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find("[info] --workers lowered from 100 to "), std::string::npos) << r.err.substr(0, 2000);
  const std::string report = harness::ReadText(kv.home() + "/report.csv");
  // One header line and 200 host lines, so lowering the workers dropped no host.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 201) << report.substr(0, 2000);
}

}  // namespace
