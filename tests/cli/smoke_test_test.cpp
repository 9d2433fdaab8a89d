// `kvctl smoke-test` driven through the real binary against the stand-in.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"

namespace {

using harness::Kvctl;

// Runs `kvctl smoke-test` as a process and checks its report, exit status and the requests it
// made. rowsOf turns the printed table into Row values, so tests compare step, verdict and detail
// without the changing latencies. The fixture writes a session for a running appliance, which
// keeps state between runs; injected faults replace its answers where a test needs a certain
// failure. Tests then read the appliance's request record through count and first to see what was
// sent, or that nothing was.
struct Row {
  std::string step, status, detail;
};

// The rows of the boxed report, without their latencies.
std::vector<Row> rowsOf(const std::string& out) {
  std::vector<Row> rows;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t eol = out.find('\n', pos);
    // Without a final line break eol is npos, and the huge count makes substr stop at the end of
    // the text.
    std::string line = out.substr(pos, eol - pos);
    pos = eol == std::string::npos ? out.size() : eol + 1;
    const std::string detailMark = "│      └─ ";
    if (line.starts_with(detailMark)) {
      // A detail line follows the row it belongs to, so it is attached to the last row; one that
      // comes before the first row is dropped.
      if (!rows.empty()) rows.back().detail = line.substr(detailMark.size());
      continue;
    }
    size_t open = line.find(" [ ");
    // Skips borders, headings and the closing verdict, which lack either the left edge or the
    // status bracket.
    if (!line.starts_with("│ ") || open == std::string::npos) continue;
    // Takes the text between the row number and the bracket: "│ 1. Login / token valid   [ PASS ]"
    // gives "Login / token valid" plus padding, which the next line trims.
    std::string step = line.substr(line.find(". ") + 2, open - line.find(". ") - 2);
    while (!step.empty() && step.back() == ' ') step.pop_back();
    // Skips the three characters of " [ " and takes four, which works because PASS, FAIL and WARN
    // are all four letters long.
    std::string status = line.substr(open + 3, 4);
    rows.push_back({step, status, ""});
  }
  return rows;
}

const char* kSkipped = "skipped (previous step failed)";
// Asked twice in a full run: once to check the login and once to list the projects. A lasting
// fault on it therefore affects rows one and four.
const std::string kWaves = "/api/core-engine/v1/nodes/waves";
// The final slash matters: tests append a vault id to form the address of one vault.
const std::string kVaultsPath = "/api/vault-service/v1/vault/";
const std::string kAddNode = "/api/core-engine/v1/nodes/addNodesByApplicationName";
// Holds the default project name, so it applies only to runs without --project.
const std::string kHosts = "/api/core-engine/v1/nodes/smoke-test-project/hosts";

// Writes the session file directly, so these tests do not depend on the login command.
class SmokeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
  }
  // Matches the decoded path without its query, so a listing with filters counts too.
  int count(const std::string& method, const std::string& path) {
    int n = 0;
    for (const auto& r : sim.Requests()) n += r.method == method && r.path == path ? 1 : 0;
    return n;
  }
  // Returns a copy of the oldest match. A function with a result cannot use the fatal assertions,
  // so a miss is recorded as a failure and an empty record is returned.
  sim::RecordedRequest first(const std::string& method, const std::string& path) {
    for (const auto& r : sim.Requests()) {
      if (r.method == method && r.path == path) return r;
    }
    ADD_FAILURE() << "no " << method << " " << path;
    return {};
  }
  std::string running() { return "Running smoke test against " + sim.BaseUrl() + "\n\n"; }

  sim::Appliance sim;
  Kvctl kv;
};

TEST_F(SmokeTest, MissingOrIncompleteSessionStopsBeforeAnyRequest) {
  struct Case {
    std::optional<std::string> config;  // nullopt: no session file
    std::string out;
  } cases[] = {
      {std::nullopt, "✗ Not logged in. Run 'kvctl login' before the smoke test.\n"},
      {"not json", "✗ Login config is incomplete. Run 'kvctl login' again.\n"},
      {R"({"server":"","token":"t"})", "✗ Login config is incomplete. Run 'kvctl login' again.\n"},
      {R"({"server":")" + sim.BaseUrl() + R"("})", "✗ Login config is incomplete. Run 'kvctl login' again.\n"},
  };
  for (const auto& c : cases) {
    // A new Kvctl per case has its own home, so no session file is left over from the fixture or
    // an earlier case.
    Kvctl fresh;
    if (c.config) {
      // Starts from a valid session and then replaces its text, so that only the content differs
      // from a working one.
      fresh.WriteSession(sim.BaseUrl(), sim.Token());
      harness::WriteText(fresh.home() + "/.korvel/config.json", *c.config);
    }
    auto r = fresh.Run({"smoke-test"}, {{"KV_IN_AUTOMATION", "true"}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  // The last case names the running server but has no token, so an empty record shows that the
  // check comes before the first request.
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(SmokeTest, UnreachableApplianceFailsRowOneAndSkipsTheRest) {
  std::string closed;
  {
    // Started only to obtain a real address. The inner block destroys it, after which nothing
    // listens there.
    sim::Appliance gone;
    ASSERT_GT(gone.Start(), 0);
    closed = gone.BaseUrl();
  }
  kv.WriteSession(closed, "tok");
  auto r = kv.Run({"smoke-test", "--clean"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with("Running smoke test against " + closed + "\n\n┌")) << r.out;
  auto rows = rowsOf(r.out);
  // --clean would otherwise add two rows and make 7.
  ASSERT_EQ(rows.size(), 5u) << r.out;  // no clean-up rows after a failed login
  EXPECT_EQ(rows[0].step, "Login / token valid");
  EXPECT_EQ(rows[0].status, "FAIL");
  // Only the start is compared, because the rest is the system's own wording of the failure.
  EXPECT_TRUE(rows[0].detail.starts_with("cannot reach appliance: Get \"" + closed + kWaves + "\": "))
      << rows[0].detail;
  const char* skippedSteps[] = {"Add sample vault", "Add sample host (creates project)", "List projects",
                                "List hosts in project"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i + 1].step, skippedSteps[i]);
    EXPECT_EQ(rows[i + 1].status, "WARN");
    // Skipped steps show as WARN and do not count as failed, which is why the summary below says 1
    // of 5 and not 5 of 5.
    EXPECT_EQ(rows[i + 1].detail, kSkipped);
  }
  EXPECT_NE(r.out.find("[ WARN ]      0ms\n"), std::string::npos);
  EXPECT_TRUE(r.out.ends_with("─\n\n✗ SMOKE TEST FAILED — 1 of 5 checks failed.\n")) << r.out;
}

TEST_F(SmokeTest, LoginCheckVerdicts) {
  struct Case {
    int status;
    std::string body, detail;
  } cases[] = {
      {401, R"({"status":false,"message":"expired"})", "token rejected (expired?). Run 'kvctl login' again"},
      {403, "", "token rejected (expired?). Run 'kvctl login' again"},
      {502, "<html>bad gateway</html>", "unexpected HTTP 502"},
      {200, "<html>welcome</html>", "invalid response from core-engine"},
  };
  for (const auto& c : cases) {
    sim.ClearRequests();
    // Limited to one request, so no fault is left over for the next case or for the stale token at
    // the end.
    sim.InjectFault("GET", kWaves, c.status, c.body, 1);
    auto r = kv.Run({"smoke-test"});
    EXPECT_EQ(r.status, 1) << c.status;
    auto rows = rowsOf(r.out);
    ASSERT_EQ(rows.size(), 5u) << r.out;
    EXPECT_EQ(rows[0].status, "FAIL");
    // The last case shows that status 200 is not enough: the body must also be the expected JSON.
    EXPECT_EQ(rows[0].detail, c.detail);
    EXPECT_EQ(rows[4].status, "WARN");
    ASSERT_EQ(sim.Requests().size(), 1u) << "nothing after a failed login check";
    auto req = sim.Requests()[0];
    EXPECT_EQ(req.Header("token"), sim.Token());
    EXPECT_EQ(req.Header("content-type"), "application/json");
  }
  // A token the appliance does not know is refused by the appliance itself.
  kv.WriteSession(sim.BaseUrl(), "stale-token");
  auto r = kv.Run({"smoke-test"});
  EXPECT_EQ(r.status, 1);
  // at() throws on an empty report, which fails the test cleanly, where [] would be undefined.
  EXPECT_EQ(rowsOf(r.out).at(0).detail, "token rejected (expired?). Run 'kvctl login' again");
}

TEST_F(SmokeTest, JsonReportFollowsTheRunningLine) {
  // Without a count the fault stays in force, which the five runs below rely on.
  sim.InjectFault("GET", kWaves, 401, R"({"status":false})");
  for (const char* output : {"json", "JSON", "Json"}) {
    auto r = kv.Run({"smoke-test", "--output", output});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(r.out.starts_with(running() + "{\n  \"passed\": false,\n")) << r.out;
    ASSERT_TRUE(r.out.ends_with("}\n"));
    // The running line is printed even in JSON mode, so stdout as a whole is not JSON and that
    // prefix is cut off first.
    auto j = nlohmann::json::parse(r.out.substr(running().size()));
    EXPECT_EQ(j["total"], 5);
    EXPECT_EQ(j["failed"], 1);
    ASSERT_EQ(j["checks"].size(), 5u);
    EXPECT_EQ(j["checks"][0]["step"], "Login / token valid");
    EXPECT_EQ(j["checks"][0]["status"], "FAIL");
    EXPECT_EQ(j["checks"][3]["status"], "WARN");
    EXPECT_EQ(j["checks"][3]["detail"], kSkipped);
    EXPECT_EQ(j["checks"][3]["latencyMs"], 0);
    EXPECT_EQ(r.out.find("SMOKE TEST"), std::string::npos);
  }
  // Any other value gives the table, as does the global output flag's default.
  for (std::vector<std::string> args : {std::vector<std::string>{"smoke-test", "--output", "yaml"},
                                         std::vector<std::string>{"--output", "json", "smoke-test"}}) {
    // Covers an unknown value for the command's own flag, and the flag given before the command
    // name, where it belongs to kvctl as a whole and leaves this report alone.
    auto r = kv.Run(args);
    EXPECT_NE(r.out.find("✗ SMOKE TEST FAILED — 1 of 5 checks failed."), std::string::npos) << r.out;
  }
}

TEST_F(SmokeTest, VaultMissingOnReListFailsRowsTwoAndThreeButListingsStillRun) {
  sim.InjectFault("GET", kWaves, 200, R"({"status":true,"data":[]})");
  // The name differs from smoke-test-vault only in case, so it must not count as found. This
  // answer also stays the same after the create, which makes the second listing miss the vault.
  sim.InjectFault("GET", kVaultsPath, 200, R"({"vaults":[{"_id":"v9","name":"Smoke-Test-Vault"}]})");
  sim.InjectFault("POST", kVaultsPath, 201, R"({"status":true})");
  // The quote in the password checks that it is escaped in the request body below.
  auto r = kv.Run({"smoke-test", "--vault-username", "probe", "--vault-password", "Pw\"1"});
  EXPECT_EQ(r.status, 1);
  auto rows = rowsOf(r.out);
  ASSERT_EQ(rows.size(), 5u) << r.out;
  EXPECT_EQ(rows[0].status, "PASS");
  EXPECT_EQ(rows[0].detail, "authenticated; core-engine and DB reachable");
  EXPECT_EQ(rows[1].status, "FAIL");
  EXPECT_EQ(rows[1].detail, "vault created but not found on re-list");
  EXPECT_EQ(rows[2].status, "FAIL");
  EXPECT_EQ(rows[2].detail, "no vault id available from step 2");
  EXPECT_EQ(rows[3].status, "FAIL");
  EXPECT_EQ(rows[3].detail, "'smoke-test-project' not found in project list");
  EXPECT_EQ(rows[4].step, "List hosts in project");
  // No fault covers the host listing, so the detail is left open here; what matters is that the
  // step ran instead of being skipped.
  EXPECT_NE(rows[4].status, "WARN");
  // Row one passes, so 4 of 5 means that the host listing failed too.
  EXPECT_TRUE(r.out.ends_with("✗ SMOKE TEST FAILED — 4 of 5 checks failed.\n")) << r.out;

  // Names match case-sensitively, so the vault is listed twice and created once.
  EXPECT_EQ(count("GET", kVaultsPath), 2);
  // Without a vault id the host cannot refer to its credentials, so no request to add it may go
  // out.
  EXPECT_EQ(count("POST", kAddNode), 0);
  EXPECT_EQ(count("GET", kWaves), 2);
  EXPECT_EQ(count("GET", kHosts), 1);
  auto list = first("GET", kVaultsPath);
  EXPECT_EQ(list.target, kVaultsPath + "?filter=password&limit=999");
  auto create = first("POST", kVaultsPath);
  // Compared as text, which pins the order of the keys and the escaping as well as the values.
  EXPECT_EQ(create.body,
            R"({"name":"smoke-test-vault","type":"password","vaultPayload":{"username":"probe","password":"Pw\"1"}})");
  EXPECT_EQ(create.Header("token"), sim.Token());
}

TEST_F(SmokeTest, AddHostFailureShowsASnippetOfTheAnswer) {
  sim.InjectFault("GET", kWaves, 200, R"({"status":true,"data":[]})");
  // The wanted vault comes second, so the id v7 in the request below shows that it was picked by
  // name and not by position.
  sim.InjectFault("GET", kVaultsPath, 200, R"({"vaults":[{"_id":"v1","name":"other"},{"_id":"v7","name":"smoke-test-vault"}]})");
  // The project has a host, but under another alias, so the sample host must still be added.
  sim.InjectFault("GET", "/api/core-engine/v1/nodes/my project/hosts", 200,
                  R"({"status":true,"data":[{"_id":"h1","alias":"someone-else","host":"10.0.0.1"}]})");
  // 3 + 150 + 1 + 349 = 503 bytes, with blanks in front and a line break inside, to test both
  // tidying and shortening.
  std::string body = "  \n" + std::string(150, 'e') + "\n" + std::string(349, 'f');
  ASSERT_GE(body.size(), 500u);
  sim.InjectFault("POST", kAddNode, 500, body);
  auto r = kv.Run({"smoke-test", "--project", "my project", "--connectionType", "WinRM", "--osType", "Linux",
                   "--port", "5986", "--host", "10.1.2.3", "--alias", "probe", "--host-username", "adm"});
  EXPECT_EQ(r.status, 1);
  auto rows = rowsOf(r.out);
  ASSERT_EQ(rows.size(), 5u) << r.out;
  EXPECT_EQ(rows[1].status, "PASS");
  EXPECT_EQ(rows[1].detail, "'smoke-test-vault' already present (ok)");
  EXPECT_EQ(rows[2].status, "FAIL");
  // The leading blanks are gone, the line break has become a blank, and the text is cut after 150
  // + 1 + 9 = 160 characters, followed by an ellipsis.
  EXPECT_EQ(rows[2].detail,
            "add host returned HTTP 500: " + std::string(150, 'e') + " " + std::string(9, 'f') + "…");
  // A failed add does not skip the listing, which still runs and reports on its own.
  EXPECT_EQ(rows[4].detail, "'probe' not found under 'my project'");

  auto add = first("POST", kAddNode);
  // The system type given as "Linux" is sent in lower case, while "WinRM" keeps its spelling. With
  // these options winrmSchemeIsSecure is true; the default ssh host in GreenRunThenAgainThenClean
  // has it false.
  EXPECT_EQ(add.body,
            R"({"applicationName":"my project","nodes":[{"alias":"probe","connectionType":"WinRM","host":"10.1.2.3",)"
            R"("osType":"linux","port":5986,"username":"adm","vaultId":"v7","winrmSchemeIsSecure":true}]})");
  EXPECT_EQ(first("GET", "/api/core-engine/v1/nodes/my project/hosts").target,
            "/api/core-engine/v1/nodes/my%20project/hosts");
}

TEST_F(SmokeTest, CleanWithNothingToDeletePassesItsRows) {
  sim.InjectFault("GET", kWaves, 200, R"({"status":true,"data":[{"name":"a"},{"name":"smoke-test-project"}]})");
  sim.InjectFault("GET", kVaultsPath, 200, R"({"vaults":[]})");
  // The create fails, so there is no vault id and no host either, and clean-up has nothing to
  // remove.
  sim.InjectFault("POST", kVaultsPath, 500, R"({"status":false,"message":"db down"})");
  sim.InjectFault("GET", kHosts, 200, R"({"status":true,"data":[]})");
  auto r = kv.Run({"smoke-test", "--clean"});
  EXPECT_EQ(r.status, 1);
  auto rows = rowsOf(r.out);
  ASSERT_EQ(rows.size(), 7u) << r.out;
  EXPECT_EQ(rows[1].detail, "vault create returned HTTP 500");
  EXPECT_EQ(rows[2].detail, "no vault id available from step 2");
  EXPECT_EQ(rows[3].status, "PASS");
  // The total counts both projects in the injected answer, not just the matching one.
  EXPECT_EQ(rows[3].detail, "'smoke-test-project' listed (2 project/s total)");
  EXPECT_EQ(rows[4].detail, "'smoke-test-host' not found under 'smoke-test-project'");
  EXPECT_EQ(rows[5].step, "Cleanup: delete sample host");
  EXPECT_EQ(rows[5].status, "PASS");
  // A missing sample counts as a clean result, so clean-up can be repeated without failing.
  EXPECT_EQ(rows[5].detail, "'smoke-test-host' not present (already clean)");
  EXPECT_EQ(rows[6].step, "Cleanup: delete sample vault");
  EXPECT_EQ(rows[6].status, "PASS");
  EXPECT_EQ(rows[6].detail, "'smoke-test-vault' not present (already clean)");
  // Rows two, three and five fail; the two clean-up rows pass but still raise the total to 7.
  EXPECT_TRUE(r.out.ends_with("✗ SMOKE TEST FAILED — 3 of 7 checks failed.\n")) << r.out;
  for (const auto& req : sim.Requests()) EXPECT_NE(req.method, "DELETE") << req.path;
}

TEST_F(SmokeTest, GreenRunThenAgainThenClean) {
  // No faults here: the appliance answers from its own state, which carries over to the later runs
  // in this test.
  auto r = kv.Run({"smoke-test"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(r.out.starts_with(running() + "┌")) << r.out;
  EXPECT_TRUE(r.out.ends_with("─\n\n✓ SMOKE TEST PASSED — 5/5 checks green. Appliance is working.\n")) << r.out;
  auto rows = rowsOf(r.out);
  ASSERT_EQ(rows.size(), 5u) << r.out;
  const std::string created[] = {
      "authenticated; core-engine and DB reachable",
      "created 'smoke-test-vault'",
      "added 'smoke-test-host'; project 'smoke-test-project' created",
      "'smoke-test-project' listed (1 project/s total)",
      "'smoke-test-host' listed under 'smoke-test-project' (1 host/s)",
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(rows[i].status, "PASS") << i;
    EXPECT_EQ(rows[i].detail, created[i]);
  }
  auto vaultBody = nlohmann::json::parse(first("POST", kVaultsPath).body);
  // The credentials sent when no vault options are given.
  EXPECT_EQ(vaultBody["vaultPayload"], (nlohmann::json{{"username", "smoketest"}, {"password", "Pilot@67890"}}));
  auto node = nlohmann::json::parse(first("POST", kAddNode).body)["nodes"][0];
  // The appliance chooses the id, so it is taken from the request and put back into the expected
  // object. It is also needed later to recognise the DELETE.
  std::string vaultId = node["vaultId"];
  EXPECT_FALSE(vaultId.empty());
  EXPECT_EQ(node, (nlohmann::json{{"alias", "smoke-test-host"}, {"connectionType", "ssh"}, {"host", "127.0.0.1"},
                                  {"osType", "linux"}, {"port", 22}, {"username", "smoketest"},
                                  {"vaultId", vaultId}, {"winrmSchemeIsSecure", false}}));

  // Again: both samples are found, nothing is created.
  sim.ClearRequests();
  r = kv.Run({"smoke-test"});
  EXPECT_EQ(r.status, 0) << r.out;
  rows = rowsOf(r.out);
  ASSERT_EQ(rows.size(), 5u) << r.out;
  EXPECT_EQ(rows[1].detail, "'smoke-test-vault' already present (ok)");
  EXPECT_EQ(rows[2].detail, "'smoke-test-host' already present in 'smoke-test-project' (ok)");
  // A second run may only read; a create would show up as a POST.
  for (const auto& req : sim.Requests()) EXPECT_EQ(req.method, "GET") << req.path;

  // With --clean both are removed again.
  sim.ClearRequests();
  r = kv.Run({"smoke-test", "--clean"});
  EXPECT_EQ(r.status, 0) << r.out;
  rows = rowsOf(r.out);
  ASSERT_EQ(rows.size(), 7u) << r.out;
  EXPECT_EQ(rows[5].step, "Cleanup: delete sample host");
  EXPECT_EQ(rows[5].detail, "deleted 'smoke-test-host'");
  EXPECT_EQ(rows[6].step, "Cleanup: delete sample vault");
  EXPECT_EQ(rows[6].detail, "deleted 'smoke-test-vault'");
  EXPECT_TRUE(r.out.ends_with("✓ SMOKE TEST PASSED — 7/7 checks green. Appliance is working.\n")) << r.out;
  EXPECT_EQ(count("DELETE", kVaultsPath + vaultId), 1);
  // Hosts are removed by a POST to an address ending in /delete, while the vault uses the DELETE
  // method. Both samples already exist, so that POST is the only one allowed in this run.
  int nodeDeletes = 0;
  for (const auto& req : sim.Requests()) {
    if (req.method != "POST") continue;
    EXPECT_TRUE(req.path.starts_with("/api/core-engine/v1/nodes/") && req.path.ends_with("/delete")) << req.path;
    EXPECT_EQ(req.body, "");
    ++nodeDeletes;
  }
  EXPECT_EQ(nodeDeletes, 1);

  // Gone indeed: the next run creates both again; the project stays.
  r = kv.Run({"smoke-test"});
  rows = rowsOf(r.out);
  ASSERT_EQ(rows.size(), 5u) << r.out;
  EXPECT_EQ(rows[1].detail, "created 'smoke-test-vault'");
  // The wording is the same as on the first run, although the project was still there; the total
  // of 1 below confirms that no second one appeared.
  EXPECT_EQ(rows[2].detail, "added 'smoke-test-host'; project 'smoke-test-project' created");
  EXPECT_EQ(rows[3].detail, "'smoke-test-project' listed (1 project/s total)");
}

TEST_F(SmokeTest, FailedDeletesAreFailedRows) {
  // This first run creates the vault and host that the second one will fail to delete.
  ASSERT_EQ(kv.Run({"smoke-test"}).status, 0);
  std::string vaultId = nlohmann::json::parse(first("POST", kAddNode).body)["nodes"][0]["vaultId"];
  // The report does not show the host's id, so the test asks the appliance directly, with the same
  // token.
  httplib::Client client(sim.BaseUrl());
  auto hosts = client.Get(kHosts, {{"token", sim.Token()}});
  // The result converts to false if no answer came, and reading the body would then be invalid.
  ASSERT_TRUE(hosts);
  std::string hostId = nlohmann::json::parse(hosts->body)["data"][0]["_id"];
  // The fault address contains the id, so the listing and the other steps go on as normal.
  sim.InjectFault("POST", "/api/core-engine/v1/nodes/" + hostId + "/delete", 500, R"({"status":false})");
  sim.InjectFault("DELETE", kVaultsPath + vaultId, 409, R"({"status":false,"message":"in use"})");
  auto r = kv.Run({"smoke-test", "--clean"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "");
  auto rows = rowsOf(r.out);
  ASSERT_EQ(rows.size(), 7u) << r.out;
  EXPECT_EQ(rows[5].status, "FAIL");
  EXPECT_EQ(rows[5].detail, "delete host returned HTTP 500");
  EXPECT_EQ(rows[6].status, "FAIL");
  // The vault's deletion is still tried after the host's has failed, and each gets its own row.
  // The detail gives the status but not the appliance's message.
  EXPECT_EQ(rows[6].detail, "delete vault returned HTTP 409");
  EXPECT_TRUE(r.out.ends_with("✗ SMOKE TEST FAILED — 2 of 7 checks failed.\n")) << r.out;
}

TEST_F(SmokeTest, SelfSignedApplianceNeedsVerificationSwitchedOff) {
  // The files go into kv's temporary home, so kv must outlive the server that uses them.
  auto tlsFiles = harness::MakeCertificate(kv.home());
  ASSERT_TRUE(tlsFiles);
  sim::Options o;
  o.certFile = tlsFiles->cert;
  o.keyFile = tlsFiles->key;
  sim::Appliance tls(o);
  ASSERT_GT(tls.Start(), 0);
  kv.WriteSession(tls.BaseUrl(), tls.Token());
  auto refused = kv.Run({"smoke-test"});
  EXPECT_EQ(refused.status, 1);
  auto rows = rowsOf(refused.out);
  ASSERT_EQ(rows.size(), 5u) << refused.out;
  EXPECT_TRUE(rows[0].detail.starts_with("cannot reach appliance: ")) << rows[0].detail;
  // The certificate is refused during the handshake, before the request and its token are sent.
  EXPECT_TRUE(tls.Requests().empty());

  // Same session and server; only the environment variable differs, so the change in outcome is
  // due to it.
  auto ok = kv.Run({"smoke-test", "--clean"}, {{"KV_TLS_VERIFY", "false"}});
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_NE(ok.out.find("7/7 checks green"), std::string::npos) << ok.out;
}

}  // namespace
