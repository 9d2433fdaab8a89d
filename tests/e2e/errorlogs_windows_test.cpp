// discover get error-logs against Windows hosts: the real binary, the
// stand-in Windows host with Negotiate and a real KDC, and the stand-in
// appliance for project mode.
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "appliance-sim/inventory_state.hpp"
#include "cli/raw_peer.hpp"
#include "e2e/negotiate_fixture.hpp"
#include "winrm-sim/errorlog_scripts.hpp"

namespace {

namespace fs = std::filesystem;

class WindowsErrorLogs : public e2e::NegotiateHostTest {
 protected:
  void SetUp() override {
    NegotiateHostTest::SetUp();
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
    // kvctl gets a temporary folder of its own, so Leftovers sees just what these runs leave
    // behind.
    kv.env["TMPDIR"] = tmp.path;
  }
  void Start(bool https = false) {
    // The host has to exist before a script handler can be added to it.
    StartHost(https);
    host->AddScript(winrmsim::RunErrorLogScript);
  }
  // A discovery folder with one log under the profile of `user`.
  void Discovery(const std::string& user, const std::string& folder, const std::string& log) {
    fs::path dir = fs::path(root.path) / "c/Users" / user / folder / "logs";
    fs::create_directories(dir);
    std::ofstream(dir / "kvtool.log") << log;
  }
  // Each call overwrites the same inv.csv. The rows differ only in alias (win1, win2 and so on)
  // and point at the same host; username and vaultname stay empty, so the login must come from the
  // arguments.
  std::string Inventory(int hosts = 1) {
    std::string path = kv.home() + "/inv.csv";
    std::ofstream out(path);
    out << "os,host,vaultname,port,username,alias\n";
    for (int i = 1; i <= hosts; ++i) out << "windows,127.0.0.1,," << host->port() << ",,win" << i << "\n";
    return path;
  }
  // Callers append their credential, and one test finds the element "http" and swaps it, so that
  // value must stay a separate element.
  std::vector<std::string> InventoryArgs(int hosts = 1) {
    return {"discover", "get", "error-logs", "-i", Inventory(hosts), "--win-user", kdc.user(), "--win-realm", kdc.realm(),
            "--krb5-config", kdc.krb5Config(), "--winrm-scheme", "http", "-o", "report.csv"};
  }
  std::string Report() { return harness::ReadText(kv.home() + "/report.csv"); }
  std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(tmp.path)) out.push_back(e.path().filename());
    return out;
  }

  sim::Appliance sim;
  harness::Kvctl kv;
  wintest::TempDir tmp;
};

const char* kLog =
    "2024-05-01 10:00:00 INFO starting\n"
    "2024-05-01 10:00:01 ERROR cannot read registry key\n"
    "2024-05-01 10:00:02 INFO done\n";

TEST_F(WindowsErrorLogs, PasswordOrCacheLoginReadsTheNewestFolder) {
  Start();
  Discovery("op", ".kv-dis-old", "2024-04-01 09:00:00 ERROR stale\n");
  // Set after Discovery, because creating the logs folder inside would renew the time. An hour's
  // gap makes the choice of the newest folder certain.
  fs::last_write_time(fs::path(root.path) / "c/Users/op/.kv-dis-old", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // The newest folder belongs to another profile than the older one, so the search has to compare
  // across users.
  Discovery("svc", ".kv-dis-new", kLog);
  std::string cache = kdc.dir() + "/ccache";
  ASSERT_TRUE(kdc.Kinit(cache));

  struct Case {
    const char* name;
    std::vector<std::string> credential;
  } cases[] = {
      {"password", {"--win-password", kdc.password()}},
      {"cache", {"--krb-ccache", "FILE:" + cache}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Three hosts at once, each with its own login.
    auto args = InventoryArgs(3);
    args.insert(args.end(), c.credential.begin(), c.credential.end());
    args.insert(args.end(), {"-w", "3"});
    auto r = kv.Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Processing 3 host(s) (0 Linux, 3 Windows), 3 at a time"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("password:"), std::string::npos) << r.out;  // never prompted
    std::string csv = Report();
    for (const char* name : {"win1", "win2", "win3"}) {
      EXPECT_NE(csv.find(std::string(name) +
                         ",127.0.0.1,windows,C:\\Users\\svc\\.kv-dis-new\\logs\\kvtool.log,2024-05-01 10:00:01,"
                         "2024-05-01 10:00:01 ERROR cannot read registry key,1\n"),
                std::string::npos)
          << csv;
    }
    EXPECT_EQ(csv.find("stale"), std::string::npos) << csv;
  }
  // Both cases must reach the host as the same principal, whether the ticket came from a password
  // or from the cache.
  for (const auto& p : auth->Principals()) EXPECT_EQ(p, "operator@KVTEST.LOCAL");
  // The run never changed the host: the scripts only list and read.
  EXPECT_TRUE(fs::exists(fs::path(root.path) / "c/Users/op/.kv-dis-old/logs/kvtool.log"));
}

// A WinRM host that takes the request and never answers reads "operation
// exceeded" whether the dispatcher's timer or the request's own copy of the
// deadline fired first.
TEST_F(WindowsErrorLogs, EveryHostPastItsTimeOutReadsTheSame) {
  rawpeer::SilentListener silent;
  const int hosts = 20;
  std::string inv = kv.home() + "/silent.csv";
  std::ofstream(inv) << "os,host,vaultname,port,username,alias\n";
  for (int i = 0; i < hosts; ++i) std::ofstream(inv, std::ios::app) << "windows,127.0.0.1,," << silent.port() << ",,w" << i << "\n";
  for (const char* timeout : {"2", "0"}) {
    const std::string text = std::string("operation exceeded ") + timeout + "s";
    auto r = kv.Run({"discover", "get", "error-logs", "-i", inv, "--win-user", kdc.user(), "--win-realm", kdc.realm(),
                     "--krb5-config", kdc.krb5Config(), "--winrm-scheme", "http", "--win-password", kdc.password(),
                     "--timeout", timeout, "--workers", "20", "-o", "past.csv"});
    std::string csv = harness::ReadText(kv.home() + "/past.csv");
    std::string wrong;
    for (int i = 0; i < hosts; ++i) {
      const std::string h = "w" + std::to_string(i);
      std::string line = "[    timeout] " + h + std::string(30 - h.size(), ' ') + " errors=0   logs=0 (0.0s) - " + text + "\n";
      if (r.err.find(line) == std::string::npos) wrong += h + " (progress) ";
      if (csv.find(h + ",127.0.0.1,windows,(timeout),," + text + ",\n") == std::string::npos) wrong += h + " (report) ";
      if (r.out.find("      - " + h + ": timeout - " + text + "\n") == std::string::npos) wrong += h + " (summary) ";
    }
    EXPECT_EQ(wrong, "") << "--timeout " << timeout << "\n" << r.err << r.out;
  }
}

// A log whose lines look like markers is still one file's lines.
TEST_F(WindowsErrorLogs, LogContentCannotFakeMarkers) {
  Start();
  // The first line would claim there is no folder and the second would open another file. As plain
  // text neither is an error, which leaves one error in one log.
  Discovery("op", ".kv-dis-1", "===KVNOFOLDER===\n===KVFILE:C:\\Windows\\fake.log===\n2024-05-01 10:00:01 ERROR real\n");
  auto args = InventoryArgs();
  args.insert(args.end(), {"--win-password", kdc.password()});
  auto r = kv.Run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("[         ok] win1                           errors=1   logs=1 ("), std::string::npos) << r.err;
  EXPECT_NE(Report().find("win1,127.0.0.1,windows,C:\\Users\\op\\.kv-dis-1\\logs\\kvtool.log,2024-05-01 10:00:01,"),
            std::string::npos)
      << Report();
  EXPECT_EQ(Report().find("fake.log"), std::string::npos) << Report();
}

TEST_F(WindowsErrorLogs, NoFolderWrongPasswordAndListing) {
  Start(true);
  // Inventory mode has no vault to fill from.
  auto plan = kv.Run({"discover", "get", "error-logs", "-i", Inventory(), "--dry-run"});
  EXPECT_NE(plan.out.find("  transport : WinRM/Kerberos  https://127.0.0.1:" + std::to_string(host->port()) +
                          "/wsman\n"
                          "  realm     : (unset - needs --win-realm or vault)   user: (unset - needs --win-user or vault)\n"
                          "  krb5.conf : (unset - auto-filled from vault in --project mode, or --krb5-config)\n"
                          "  credential: (none - will be SKIPPED: pass --win-password)\n"),
            std::string::npos)
      << plan.out;

  auto args = InventoryArgs();
  // Replaces the value of --winrm-scheme in place, to match the host started with https.
  args[std::find(args.begin(), args.end(), "http") - args.begin()] = "https";
  // The apostrophe would end a single-quoted PowerShell string early if it were not escaped; the
  // base must come back whole in the report.
  args.insert(args.end(), {"--win-password", kdc.password(), "--win-discovery-base", "C:\\Users\\it's"});
  auto r = kv.Run(args, {{"KV_TLS_VERIFY", "false"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Report().find("win1,127.0.0.1,windows,(no-logs),,no .kv-dis-* folder under C:\\Users\\it's,\n"),
            std::string::npos)
      << Report() << r.err;

  // Certificates are checked unless switched off.
  r = kv.Run(args);
  EXPECT_NE(Report().find("win1,127.0.0.1,windows,(error),,\"WinRM/Kerberos error: Post \"\"https://127.0.0.1:"),
            std::string::npos)
      << Report();

  // Planted only now, because the first run above had to find no folder at all.
  Discovery("op", ".kv-dis-1", kLog);
  args.push_back("--list-logs");
  r = kv.Run(args, {{"KV_TLS_VERIFY", "false"}});
  // The host's lines end in CR LF; the listing prints them without the CR.
  EXPECT_NE(r.out.find("  base: C:\\Users\\it's\n"), std::string::npos) << r.out;
  // The given base has no discovery folder, so the newest one is found under the other profiles in
  // C:\Users.
  EXPECT_NE(r.out.find("  newest: C:\\Users\\op\\.kv-dis-1\n"), std::string::npos) << r.out;
  // The expected size is 34 + 51 + 30 = 115 bytes, the three lines of kLog with their line feeds.
  EXPECT_NE(r.out.find("          " + std::to_string(std::string(kLog).size()) +
                       " bytes  C:\\Users\\op\\.kv-dis-1\\logs\\kvtool.log\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;

  // Takes off --list-logs, which has to be the last element at this point.
  args.pop_back();
  args[std::find(args.begin(), args.end(), kdc.password()) - args.begin()] = "wrong";
  r = kv.Run(args, {{"KV_TLS_VERIFY", "false"}});
  std::string csv = Report();
  EXPECT_NE(csv.find("win1,127.0.0.1,windows,(error),,WinRM/Kerberos error: Kerberos login for operator@KVTEST.LOCAL: "),
            std::string::npos)
      << csv;
  EXPECT_EQ(csv.find("[diag:"), std::string::npos) << csv;  // no KDC address in inventory mode
  // The rejected password must not be repeated in the error text.
  EXPECT_EQ(csv.find("wrong"), std::string::npos) << csv;
}

// Project mode: the first Windows host's Kerberos vault gives realm, user,
// KDC address and krb5.conf; the KDC answers on port 88 as a domain
// controller does.
class WindowsFromVault : public WindowsErrorLogs {
 protected:
  // dc is a member and is built with the fixture, so its state can be checked here.
  void SetUp() override {
    WindowsErrorLogs::SetUp();
    if (!dc.ok()) GTEST_SKIP() << "no KDC on port 88: " << dc.error();
  }
  // Stores a Kerberos vault on the appliance and returns its id for Node, or an empty string when
  // there was no answer. The password in the payload is a dummy, which is why ProjectArgs passes
  // the real one.
  std::string Vault() {
    // The vault's krb5.conf names the domain controller by a name the
    // workstation could not resolve; the run pins it to the address.
    std::string conf = dc.Krb5ConfText();
    conf.replace(conf.find("kdc = " + dc.address()), 6 + dc.address().size(), "kdc = dc1.kvtest.local");
    httplib::Client c(sim.BaseUrl());
    nlohmann::json payload = {{"domainRealm", dc.realm()},
                              {"domainUsername", dc.user()},
                              {"domainPassword", "not released"},
                              {"kerberosConfig", conf},
                              {"domainControllerIP", dc.address()}};
    auto r = c.Post("/api/vault-service/v1/vault/", {{"token", sim.Token()}},
                    nlohmann::json{{"name", "ad"}, {"type", "kerberosConfig"}, {"vaultPayload", payload}}.dump(),
                    "application/json");
    EXPECT_TRUE(r && r->status == 201) << (r ? r->body : "no answer");
    return r ? nlohmann::json::parse(r->body).value("_id", "") : "";
  }
  // Puts a host into project wave1 and ties it to the vault by id. The appliance's state is
  // changed under its mutex, held until the node is stored.
  void Node(const std::string& vaultId) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    auto& st = sim.State<sim::InventoryState>();
    st.projects.push_back("wave1");
    sim::InventoryNode n;
    n.id = sim.NewId();
    n.project = "wave1";
    n.alias = "dc-app";
    n.osType = "windows";
    n.host = "127.0.0.1";
    n.port = host->port();
    n.connectionType = "kerberos";
    n.vaultId = vaultId;
    st.nodes.push_back(n);
  }
  // Realm, user and krb5.conf are left out on purpose: they have to come from the vault.
  std::vector<std::string> ProjectArgs() {
    return {"discover", "get", "error-logs", "-p", "wave1", "--all-hosts", "--win-password", dc.password(),
            "--winrm-scheme", "http", "--win-discovery-base", "C:\\Users\\op", "-o", "report.csv"};
  }
  e2e::Kdc dc{"127.0.0.1", "KVTEST.LOCAL", true};
};

TEST_F(WindowsFromVault, VaultFillsTheSettingsAndTheTemporaryKrb5ConfGoes) {
  // The host must accept tickets from dc, not from the base fixture's KDC, so Start is not used
  // and the script handler is added by hand.
  StartHostWith(dc);
  host->AddScript(winrmsim::RunErrorLogScript);
  Node(Vault());
  Discovery("op", ".kv-dis-1", kLog);

  auto plan = kv.Run([&] {
    auto a = ProjectArgs();
    a.push_back("--dry-run");
    return a;
  }());
  EXPECT_EQ(plan.status, 0) << plan.err;
  EXPECT_NE(plan.out.find("  transport : WinRM/Kerberos  http://127.0.0.1:" + std::to_string(host->port()) +
                          "/wsman\n  realm     : KVTEST.LOCAL   user: operator\n  krb5.conf : " + tmp.path +
                          "/kvctl-krb5-"),
            std::string::npos)
      << plan.out;
  EXPECT_NE(plan.out.find("  credential: password (--win-password)\n"
                          "  remote PowerShell (read-only): newest .kv-dis-* folder under base or C:\\Users,\n"
                          "      then Get-Content -Tail 100 of every *.log / *.txt found in it\n"),
            std::string::npos)
      << plan.out;
  EXPECT_EQ(plan.out.find(dc.password()), std::string::npos);
  // Even a dry run writes the temporary krb5.conf whose path it prints, and must remove it before
  // it exits.
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());

  // A krb5.conf of the operator's own wins: no file is written, but the
  // empty realm and user still come from the vault.
  auto own = ProjectArgs();
  // --win-password is still among the arguments, yet the plan names the cache: a ticket cache
  // takes precedence over a password.
  own.insert(own.end(), {"--krb5-config", "/etc/own-krb5.conf", "--krb-ccache", "FILE:/tmp/krb5cc_1000", "--dry-run"});
  plan = kv.Run(own);
  EXPECT_NE(plan.out.find("  realm     : KVTEST.LOCAL   user: operator\n  krb5.conf : /etc/own-krb5.conf\n"
                          "  credential: ccache FILE:/tmp/krb5cc_1000\n"),
            std::string::npos)
      << plan.out;
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());

  // This login works only if the unresolvable dc1.kvtest.local was replaced by the vault's
  // address.
  auto r = kv.Run(ProjectArgs());
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_NE(Report().find("dc-app,127.0.0.1,windows,C:\\Users\\op\\.kv-dis-1\\logs\\kvtool.log,"), std::string::npos)
      << Report() << r.out << r.err;
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());

  // With the KDC down the detail carries the probe of its TCP port.
  dc.Stop();
  r = kv.Run(ProjectArgs());
  std::string csv = Report();
  // A KDC that cannot be reached gives (unreachable), whereas a refused password gives (error).
  // The probe needs the KDC's address, which the vault supplies here.
  EXPECT_NE(csv.find("dc-app,127.0.0.1,windows,(unreachable),,WinRM/Kerberos error: Kerberos login for "
                     "operator@KVTEST.LOCAL: Cannot contact any KDC for realm 'KVTEST.LOCAL'  [diag: TCP " +
                     dc.address() + ":88 connection refused \u2014 KDC not listening on TCP]"),
            std::string::npos)
      << csv;
  // The temporary file must also go when the login fails.
  EXPECT_TRUE(Leftovers().empty()) << ::testing::PrintToString(Leftovers());
}

}  // namespace
