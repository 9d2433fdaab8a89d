// The worker pool, the dispatcher's choices and the report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "commands/discover/errorlogs/credentials.hpp"
#include "commands/discover/errorlogs/error_lines.hpp"
#include "commands/discover/errorlogs/plan.hpp"
#include "commands/discover/errorlogs/report.hpp"
#include "commands/discover/errorlogs/worker_pool.hpp"
#include "base/csv.hpp"

namespace el = discover::errorlogs;

namespace {

// Alias and host get different texts, so a check can tell which of the two was printed.
el::target linuxHost(const std::string& name, const std::string& vault = "v") {
  el::target t;
  t.alias = name;
  t.osType = "linux";
  t.host = name + ".example";
  t.vault = vault;
  return t;
}

// A gate a test opens by hand; shared so that abandoned work may outlive the test body.
struct Latch {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  // The gate stays open once released, so work that reaches wait() later passes straight through.
  // h0 therefore does not have to be waiting when h3 starts.
  void release() {
    std::lock_guard<std::mutex> l(mu);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> l(mu);
    // The predicate covers both spurious wake-ups and a release that came before the wait.
    cv.wait(l, [&] { return open; });
  }
};

// The global credential lets a Linux host be attempted without a vault entry. The long time-out
// keeps it from interfering with tests that are not about time-outs.
el::collectOpts withPassword() {
  el::collectOpts o;
  o.globalCred = el::passwordCredential("pw");
  o.perHostTimeout = std::chrono::seconds(60);
  return o;
}

std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

TEST(WorkerPool, NeverMoreThanTheWorkerCountAndResultsInTargetOrder) {
  std::vector<el::target> targets;
  for (int i = 0; i < 10; ++i) targets.push_back(linuxHost("h" + std::to_string(i)));
  // inWork counts the calls inside the collector at this moment and peak keeps the highest count
  // seen. Both are atomic because several workers update them at once.
  std::atomic<int> inWork{0}, peak{0};
  // h0 is held until h3 starts, which needs a place that h1 or h2 gives
  // back only after its progress line: so h0 cannot be the first line.
  auto h3Started = std::make_shared<Latch>();
  el::collectors work;
  // The counters are captured by reference, which holds only while no work is abandoned: work left
  // behind by a time-out could outlive these locals.
  work.linuxCollect = [&, h3Started](const el::credential& c, const el::target& t, const el::collectOpts&) {
    int now = ++inWork;
    int prev = peak.load();
    // A failed exchange reloads prev, so the loop ends as soon as peak is at least now. If now is
    // 2 and another worker has meanwhile set peak to 3, then 2 > 3 is false and the higher value
    // stays.
    while (now > prev && !peak.compare_exchange_weak(prev, now)) {
    }
    if (t.alias == "h3") h3Started->release();
    if (t.alias == "h0") h3Started->wait();
    el::hostResult r;
    r.target = t;
    r.status = el::kStatusOK;
    r.detail = c.label;
    // The count drops before the result is returned, that is, while the worker still holds its
    // place, so it cannot overstate the number of busy workers.
    --inWork;
    return r;
  };
  testing::internal::CaptureStderr();
  auto results = el::runCollection(targets, 3, withPassword(), work);
  std::string progress = testing::internal::GetCapturedStderr();
  // This has to be fatal, because the loop below indexes ten results.
  ASSERT_EQ(results.size(), 10u);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(results[i].target.alias, "h" + std::to_string(i));
    EXPECT_EQ(results[i].detail, "password");
  }
  EXPECT_LE(peak.load(), 3);
  // One whole progress line per host, in finishing order.
  for (int i = 0; i < 10; ++i) {
    std::string name = "h" + std::to_string(i);
    // The status is right-aligned in 11 columns and the name padded to 30, hence 28 spaces after a
    // two-character name. The collector leaves duration at its default, which keeps the printed
    // time at 0.0s.
    EXPECT_NE(progress.find("[         ok] " + name + std::string(28, ' ') + " errors=0   logs=0 (0.0s) - password\n"),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(std::count(progress.begin(), progress.end(), '\n'), 10);
  // Checks only that the output does not begin with h0; the other nine hosts may finish in
  // whatever order.
  EXPECT_NE(progress.rfind("[         ok] h0 ", 0), 0u) << progress;
}

TEST(WorkerPool, TimedOutWorkIsAbandonedAndFreesItsPlace) {
  auto latch = std::make_shared<Latch>();
  // Shared for the same reason as the latch: the slow work writes to it after its time-out,
  // perhaps when this test body has already ended.
  auto late = std::make_shared<std::atomic<bool>>(false);
  el::collectors work;
  work.linuxCollect = [latch, late](const el::credential&, const el::target& t, const el::collectOpts&) {
    el::hostResult r;
    r.target = t;
    r.status = el::kStatusOK;
    if (t.alias == "slow") {
      latch->wait();
      *late = true;
    }
    return r;
  };
  el::collectOpts o = withPassword();
  // The slow host cannot finish before the latch opens, so this limit is certain to run out. The
  // fast host has to finish within the same limit.
  o.perHostTimeout = std::chrono::milliseconds(200);
  testing::internal::CaptureStderr();
  // One worker: the fast host can only run once the slow one has given its place back.
  auto results = el::runCollection({linuxHost("slow"), linuxHost("fast")}, 1, o, work);
  std::string progress = testing::internal::GetCapturedStderr();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].status, "timeout");
  EXPECT_EQ(results[0].detail, "operation exceeded 200ms");
  // A timed-out result reports no duration, not the 200ms that were waited, which is why the
  // progress line shows 0.0s.
  EXPECT_EQ(results[0].duration.count(), 0);
  EXPECT_EQ(results[1].status, "ok");
  EXPECT_EQ(progress.rfind("[    timeout] slow                           errors=0   logs=0 (0.0s) - operation "
                           "exceeded 200ms\n",
                           0),
            0u)
      << progress;
  // Has to be checked before the release. It shows that runCollection returned without waiting for
  // the slow work to end.
  EXPECT_FALSE(*late);
  latch->release();  // the abandoned work ends by itself; its result goes nowhere
}

TEST(WorkerPool, DispatcherSkipsWhatItCannotAttempt) {
  el::collectOpts o;
  o.perHostTimeout = std::chrono::seconds(0);
  el::collectors never;
  // Both collectors record a failure when called, so the checks below prove that a skipped host is
  // not contacted, besides checking the message.
  never.linuxCollect = [](const el::credential&, const el::target& t, const el::collectOpts&) {
    ADD_FAILURE() << "contacted " << t.alias;
    return el::hostResult{};
  };
  never.windowsCollect = [](const el::target& t, const el::collectOpts&) {
    ADD_FAILURE() << "contacted " << t.alias;
    return el::hostResult{};
  };
  el::target win = linuxHost("w");
  win.osType = "windows";
  el::target odd = linuxHost("o");
  // The dispatcher compares the OS text exactly, so capitals and a trailing blank make it
  // unsupported. Cleaning such names is the job of the inventory reader.
  odd.osType = "Windows ";

  auto noCred = el::collectOneHost(linuxHost("l", "Prod"), o, never);
  EXPECT_EQ(noCred.status, "skipped");
  EXPECT_EQ(noCred.detail, "no credential for vault \"Prod\" (add it to --vault-creds or pass --password/--sshkey)");
  EXPECT_EQ(el::collectOneHost(win, o, never).detail, "Windows collection skipped (--skip-windows)");
  // The same options are carried from step to step. Each change meets one condition for Windows
  // hosts, and the next check reports the one that is still unmet: enabled, then a password or
  // ticket cache, then krb5.conf.
  o.win.enabled = true;
  EXPECT_EQ(el::collectOneHost(win, o, never).detail,
            "no Windows password provided (left blank / not passed via --win-password)");
  // A credential cache takes the place of the password, so the complaint moves on to the Kerberos
  // configuration.
  o.win.ccache = "FILE:/tmp/cc";
  EXPECT_EQ(el::collectOneHost(win, o, never).detail,
            "no krb5.conf (auto-filled from the vault in --project mode, or pass --krb5-config)");
  auto unsupported = el::collectOneHost(odd, o, never);
  EXPECT_EQ(unsupported.status, "skipped");
  EXPECT_EQ(unsupported.detail, "unsupported OS \"Windows \"");

  // With a zero time-out an attempted host times out unless its result is already there.
  auto latch = std::make_shared<Latch>();
  // Only linuxList is set, because listLogs below makes the dispatcher choose listing over
  // collection.
  el::collectors blocked;
  blocked.linuxList = [latch](const el::credential&, const el::target& t, const el::collectOpts&) {
    latch->wait();
    el::hostResult r;
    r.target = t;
    return r;
  };
  o.globalCred = el::passwordCredential("x");
  o.listLogs = true;
  auto zero = el::collectOneHost(linuxHost("l"), o, blocked);
  EXPECT_EQ(zero.status, "timeout");
  EXPECT_EQ(zero.detail, "operation exceeded 0s");
  latch->release();
}

TEST(Report, CsvAndSummary) {
  el::hostResult a;
  a.target = linuxHost(" web");
  a.target.host = "10.0.0.1";
  a.status = "ok";
  auto file = std::make_shared<const std::string>("/l.log");
  a.rows = {el::errorRowOf(file, "2024-01-31 10:00:00 x, \"quoted\" error", 3), el::errorRowOf(file, "fatal", 1)};
  el::hostResult b;
  b.target = linuxHost("db");
  b.target.alias = "";
  b.status = "ok";
  el::hostResult c;
  c.target = linuxHost("c");
  c.status = "skipped";
  c.detail = "no credential for vault \"v\" (add it to --vault-creds or pass --password/--sshkey)";
  el::hostResult d;
  d.target = linuxHost("d");
  d.status = "error";
  el::hostResult e;
  e.target = linuxHost("e");
  e.status = "timeout";
  e.detail = "operation exceeded 10m0s";

  char tmpl[] = "/tmp/kv-el-report-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string path = std::string(tmpl) + "/r.csv";
  std::ofstream(path) << "old content that is longer than the new one, surely it is .................."
                         "................................................................................"
                         "................................................................................"
                         "................................................................................"
                         "...............................................................................\n";
  auto w = el::writeErrorCSV(path, {a, b, c, d, e});
  EXPECT_EQ(w.error, "");
  EXPECT_EQ(w.rows, 6);
  EXPECT_EQ(readAll(path),
            "Hostname,IP,OS,Log file,Timestamp,Error line,Count\n"
            "\" web\",10.0.0.1,linux,/l.log,2024-01-31 10:00:00,\"2024-01-31 10:00:00 x, \"\"quoted\"\" error\",3\n"
            "\" web\",10.0.0.1,linux,/l.log,,fatal,1\n"
            "db.example,db.example,linux,(ok),,no matching error lines,\n"
            "c,c.example,linux,(skipped),,\"no credential for vault \"\"v\"\" (add it to --vault-creds or pass "
            "--password/--sshkey)\",\n"
            "d,d.example,linux,(error),,error,\n"
            "e,e.example,linux,(timeout),,operation exceeded 10m0s,\n");

  testing::internal::CaptureStdout();
  el::printCollectSummary({a, b, c, d, e}, path, w.rows);
  std::string rule(62, '=');
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\n" + rule + "\nSUMMARY\n" + rule +
                "\n"
                "  Hosts processed      : 5\n"
                "  Reachable            : 2\n"
                "  Problem/skipped      : 3\n"
                "  Status breakdown     :\n"
                "      error       : 1\n"
                "      ok          : 2\n"
                "      skipped     : 1\n"
                "      timeout     : 1\n"
                "  Total error lines    : 2\n"
                "  CSV rows written     : 6\n"
                "  Output CSV           : " + path + "\n"
                "\n"
                "  Hosts needing attention:\n"
                "      - c: skipped - no credential for vault \"v\" (add it to --vault-creds or pass "
                "--password/--sshkey)\n"
                "      - d: error - \n"
                "      - e: timeout - operation exceeded 10m0s\n" + rule + "\n");

  // All reachable: no attention list.
  testing::internal::CaptureStdout();
  el::printCollectSummary({b}, "x.csv", 1);
  std::string quiet = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet.find("attention"), std::string::npos);
  EXPECT_NE(quiet.find("  CSV rows written     : 1\n  Output CSV           : x.csv\n" + rule + "\n"),
            std::string::npos);

  // A path in a missing folder: the error, nothing written.
  auto fail = el::writeErrorCSV(std::string(tmpl) + "/no/such/r.csv", {a});
  EXPECT_EQ(fail.error, "open " + std::string(tmpl) + "/no/such/r.csv: no such file or directory");
  EXPECT_EQ(fail.rows, 0);
  std::filesystem::remove_all(tmpl);
}

TEST(Listings, WindowsLineEndsPrintWithoutCarriageReturns) {
  el::target w;
  w.alias = "win1";
  w.osType = "windows";
  w.host = "10.0.0.9";
  el::hostResult listed;
  listed.target = w;
  listed.status = "ok";
  // Carriage returns and the empty lines at the end are dropped, and each remaining line is
  // indented by two spaces.
  listed.listing = "base: C:\\Users\\op\r\nnewest: C:\\Users\\op\\.kv-dis-1\r\n\r\n";
  el::hostResult blank = listed;
  // A listing made up only of line ends counts as empty and prints the placeholder text.
  blank.listing = "\r\n\r\n";
  testing::internal::CaptureStdout();
  el::printListings({listed, blank}, "/l");
  std::string rule(66, '=');
  std::string header = rule + "\nwin1   (10.0.0.9)   [windows]  -> ok\n" + rule + "\n";
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "\nCandidate log files per host (Linux: /l + /opt/.kv-tools; Windows: newest .kv-dis-* folder):\n"
            "\n" + header + "  base: C:\\Users\\op\n  newest: C:\\Users\\op\\.kv-dis-1\n"
            "\n" + header + "  (no candidate log files found)\n\n");
}

TEST(CsvRecord, CommonQuotingRules) {
  EXPECT_EQ(base::CsvRecord({"a", "", "b,c", "say \"hi\"", "x\ny", "\r", " lead", "\tlead", "\\.", "\\.x",
                             "trail ", "\xC2\xA0nbsp", "plain"}),
            "a,,\"b,c\",\"say \"\"hi\"\"\",\"x\ny\",\"\r\",\" lead\",\"\tlead\",\"\\.\",\\.x,trail ,"
            "\"\xC2\xA0nbsp\",plain\n");
}
