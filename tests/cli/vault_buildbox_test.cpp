// Buildbox vaults: creation (normalised values, SSH vault resolution, HTTP
// status reporting) and validation of a stored buildbox.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"
#include "cli/raw_peer.hpp"

namespace {

using harness::Kvctl;
using nlohmann::json;

// Expected end of stdout after a create that was answered with 200 or 201. It is compared byte for
// byte, and its leading newline leaves a blank line after the answer. The name b is fixed in the
// text, so a test that uses this constant has to create a vault called b.
const std::string kGuidance =
    "\nNote: Validate the buildbox by using below command:\n"
    "      kvctl vault validate buildbox --buildboxName b\n"
    "                    OR\n"
    "      by visiting:\n"
    "      YELT → Settings → Vaults → Edit the buildbox vault →  Verify the details → Click on Validate&Save button\n"
    "\nTip: If Build Box Credentials don't appear in the dropdown,\n"
    "       toggle Container Type (e.g., Linux → Windows → Linux) to refresh.\n";

// Expected end of stdout once a validation request was accepted. A refused one ends after the
// error details, without this note.
const std::string kPortalNote =
    "\nNote: Check the status of validation of buildbox by visiting:\n"
    "  YELT → Settings → Vaults → Click on the logs icon in the buildbox row.\n";

// One scripted answer per connection, in order; an empty answer closes the
// connection unanswered.
struct ScriptedServer : rawpeer::Peer {
  // Answers are used up by connection, so their order must follow the command's own requests: the
  // lookups first, the POST last. Ending the list with "" makes the lookups succeed and only the
  // POST fail.
  explicit ScriptedServer(std::vector<std::string> answers) : Peer(Script(std::move(answers))) {}
  // The reason phrase is a fixed X because the command's messages show just the number: 409 goes
  // out as "409 X" and is expected back as "(HTTP 409)".
  static std::string Json(const std::string& body, int status = 200) {
    return rawpeer::Response(std::to_string(status) + " X", "application/json", body);
  }
};

// Each test gets its own simulated appliance and its own kvctl home with a session that points at
// it. Tests seed vaults through store(), run the command, then compare its output and the requests
// the simulator recorded. Seeding is recorded too, so a test either clears the log first or looks
// at the last POST.
class Buildbox : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a simulator
    // that did not start.
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
  }
  // Stores a vault straight through the appliance's API (values as given).
  std::string store(const json& record) {
    // Going through `vault create` would turn LINUX into Linux before storing it, and the validate
    // tests could then not show that validate normalises stored values itself.
    httplib::Client c(sim.BaseUrl());
    auto r = c.Post("/api/vault-service/v1/vault/", {{"token", sim.Token()}}, record.dump(), "application/json");
    // ASSERT macros need a void function, so a failed store is only noted here; the caller carries
    // on with an empty id.
    EXPECT_TRUE(r && r->status == 201);
    return r ? json::parse(r->body).value("_id", "") : "";
  }
  std::string sshVault(const std::string& name) {
    return store({{"name", name}, {"type", "sshkey"}, {"vaultPayload", {{"sshkey", "K"}}}});
  }
  // Only the values that validation looks up or rewrites are parameters. The fixed port, host and
  // user name reappear in the body that the validate test expects.
  std::string buildbox(const std::string& name, const std::string& sshId, const std::string& os,
                       const std::string& connection) {
    return store({{"name", name},
                  {"type", "buildBox"},
                  {"vaultPayload",
                   {{"port", "2222"}, {"host", "10.1.1.1"}, {"vaultId", sshId}, {"buildBoxUsername", "builder"},
                    {"connectionType", connection}, {"osType", os}}}});
  }
  std::vector<sim::RecordedRequest> requests(const std::string& method) const { return sim.Requests(method); }

  sim::Appliance sim;
  Kvctl kv;
};

TEST_F(Buildbox, CreateNormalisesValuesAndResolvesTheSshVaultByName) {
  std::string ssh = sshVault("k");
  // Drops the seeding POST, so the count of one below covers the create alone.
  sim.ClearRequests();
  auto r = kv.Run({"vault", "create", "buildbox", "--vaultname", "b", "--osType", "LINUX", "--connectionType",
                   "WinRm", "--port", "22", "--host", "10.0.0.7", "--credentialVault", "k", "--username", "u"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto posts = requests("POST");
  ASSERT_EQ(posts.size(), 1u);
  // The raw text is compared, not parsed JSON, which pins the member order and the port as a
  // string. LINUX becomes Linux, WinRm becomes WinRM, and the name k is replaced by the vault's
  // id.
  EXPECT_EQ(posts[0].body, R"({"name":"b","type":"buildBox","vaultPayload":{"port":"22","host":"10.0.0.7","vaultId":")" +
                               ssh + R"(","buildBoxUsername":"u","connectionType":"WinRM","osType":"Linux"}})");
  // The name is resolved by listing the SSH vaults, not by asking for one vault. at(0) throws if
  // no GET was made, which fails the test.
  EXPECT_EQ(requests("GET").at(0).target, "/api/vault-service/v1/vault/?filter=sshkey&limit=999");
  // The stored vault, re-indented, then the guidance.
  ASSERT_EQ(r.out.rfind("Creating buildbox vault...\n{\n  \"_id\": ", 0), 0u) << r.out;
  // The id in the answer differs from run to run, so only the start and the end of the output are
  // fixed.
  EXPECT_TRUE(r.out.ends_with("\n}\n" + kGuidance)) << r.out;
}

TEST_F(Buildbox, CreateTakesAnSshVaultIdAndGoesOnWithoutAnUnknownOne) {
  std::string ssh = sshVault("k");
  // The same flag takes an id or a name. The flags left out here show the defaults: port "0", the
  // others empty strings. Ubuntu is sent as typed.
  auto byId = kv.Run({"vault", "create", "buildbox", "--vaultname", "b", "--osType", "Ubuntu", "--credentialVault", ssh});
  EXPECT_EQ(byId.status, 0);
  // The log still holds the seeding POST, so the create's own request is the last one.
  EXPECT_EQ(requests("POST").back().body,
            R"({"name":"b","type":"buildBox","vaultPayload":{"port":"0","host":"","vaultId":")" + ssh +
                R"(","buildBoxUsername":"","connectionType":"","osType":"Ubuntu"}})");

  // Makes the create of b2 the first POST in the log for at(0) below.
  sim.ClearRequests();
  // The stored vault is called k, so K also shows that names are matched with regard to case. The
  // miss is printed before the create starts and does not stop it.
  auto unknown = kv.Run({"vault", "create", "buildbox", "--vaultname", "b2", "--credentialVault", "K"});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.out.rfind("✗ SSH vault 'K' not found.\nCreating buildbox vault...\n", 0), 0u) << unknown.out;
  // The member stays in the record with an empty value instead of being left out.
  EXPECT_NE(requests("POST").at(0).body.find(R"("vaultId":"")"), std::string::npos);
}

TEST_F(Buildbox, CreateReportsTheHttpStatus) {
  struct Case {
    // The status and body are what the appliance answers; out is only the part printed after the
    // "Creating" line. A JSON error is re-indented, other text is shown as it came, and an empty
    // success body is replaced by a fixed line.
    int status;
    std::string body, out;
  } cases[] = {
      {400, R"({"status":false})", "✗ Failed to create buildbox vault (HTTP 400)\nError details: {\n  \"status\": false\n}\n"},
      {500, "oops", "✗ Failed to create buildbox vault (HTTP 500)\nError details: oops\n"},
      {201, "", "✓ Buildbox vault created successfully\n" + kGuidance},
      {200, "done", "done\n" + kGuidance},
  };
  for (const auto& c : cases) {
    // Only the POST is replaced. The lookup still reaches the simulator, which holds no SSH vault,
    // so each expected output starts with the "not found" line.
    sim.InjectFault("POST", "/api/vault-service/v1/vault/", c.status, c.body, 1);
    auto r = kv.Run({"vault", "create", "buildbox", "--vaultname", "b", "--credentialVault", "x"});
    // An HTTP refusal does not change the exit status; a caller can tell it only from stdout.
    EXPECT_EQ(r.status, 0) << c.status;
    EXPECT_EQ(r.out, "✗ SSH vault 'x' not found.\nCreating buildbox vault...\n" + c.out) << c.status;
  }
  // A refusal with an empty body (the stand-in always sends one with its errors).
  ScriptedServer server({ScriptedServer::Json(R"({"vaults":[]})"), ScriptedServer::Json("", 409)});
  // Overwrites the session from SetUp, so the next run talks to the scripted server. Its answers
  // do not depend on the token, so any text will do.
  kv.WriteSession(server.BaseUrl(), "t");
  auto r = kv.Run({"vault", "create", "buildbox", "--vaultname", "b", "--credentialVault", "x"});
  EXPECT_EQ(r.status, 0);
  // With no body to show, the "Error details" line is left out altogether.
  EXPECT_EQ(r.out, "✗ SSH vault 'x' not found.\nCreating buildbox vault...\n✗ Failed to create buildbox vault (HTTP 409)\n");
}

TEST_F(Buildbox, CreateTransportFailureIsReturnedAsExitOne) {
  // The lookup finds k, so no "not found" line comes first; the empty second answer then cuts off
  // the POST.
  ScriptedServer server({ScriptedServer::Json(R"({"vaults":[{"_id":"s1","name":"k"}]})"), ""});
  kv.WriteSession(server.BaseUrl(), "t");
  auto r = kv.Run({"vault", "create", "buildbox", "--vaultname", "b", "--credentialVault", "k"});
  EXPECT_EQ(r.status, 1);
  // Only the text up to the URL is pinned, because the reason after it comes from the connection
  // failure itself.
  ASSERT_EQ(r.out.rfind("Creating buildbox vault...\nError: Post \"" + server.BaseUrl() + "/api/vault-service/v1/vault/\": ", 0), 0u)
      << r.out;
  // 7 is the length of "Error: ", so this keeps the message from "Post" to the end of the output,
  // final newline included.
  std::string error = r.out.substr(r.out.find("Error: ") + 7);
  EXPECT_TRUE(r.err.ends_with(error)) << r.err;  // the same error, logged by the program entry
}

TEST_F(Buildbox, ValidateSendsTheStoredBuildboxNotASameNamedVaultOfAnotherKind) {
  // The SSH vault gets the same name and is stored first, so a search by name alone could pick it.
  std::string ssh = sshVault("bb");
  std::string box = buildbox("bb", ssh, "LINUX", "ssh");
  sim.ClearRequests();
  auto r = kv.Run({"vault", "validate", "buildbox", "--buildboxName", "bb"});
  EXPECT_EQ(r.status, 0) << r.err;
  auto gets = requests("GET");
  // Validation takes two reads: the listing turns the name into an id, then that id fetches the
  // stored details.
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[0].target, "/api/vault-service/v1/vault/?dependencies=true&limit=999");
  EXPECT_EQ(gets[1].target, "/api/vault-service/v1/vault/" + box);
  auto posts = requests("POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].target, "/api/transform-service-linux/validateBuildBox");
  // The stored LINUX and ssh go out as Linux and SSH. The payload is flattened into the top level,
  // buildBoxUsername is sent as username, and id, name and type are added.
  EXPECT_EQ(posts[0].body, R"({"host":"10.1.1.1","port":"2222","vaultId":")" + ssh +
                               R"(","osType":"Linux","connectionType":"SSH","username":"builder","id":")" + box +
                               R"(","name":"bb","type":"buildBox"})");
  EXPECT_EQ(r.out, "Validating buildbox connection...\n{\n  \"status\": true,\n  \"message\": \"Validation started\"\n}\n" +
                       kPortalNote);
}

TEST_F(Buildbox, ValidateKeepsUnknownWordsAndReportsARefusal) {
  std::string ssh = sshVault("k");
  // One unknown and one known word: centos must pass through unchanged while WINRM still becomes
  // WinRM.
  buildbox("bb", ssh, "centos", "WINRM");
  auto r = kv.Run({"vault", "validate", "buildbox", "--buildboxName", "bb"});
  EXPECT_EQ(r.status, 0);
  // Two vaults were seeded by POST, so the validation request is the last one in the log.
  std::string sent = requests("POST").back().body;
  EXPECT_NE(sent.find(R"("osType":"centos","connectionType":"WinRM")"), std::string::npos) << sent;
  // The simulator's refusal is shown re-indented, the exit status stays 0 and no portal note
  // follows.
  EXPECT_EQ(r.out,
            "Validating buildbox connection...\n✗ Validation failed (HTTP 400)\nError details: {\n"
            "  \"status\": false,\n  \"message\": \"osType must be Linux or Windows\"\n}\n");
}

TEST_F(Buildbox, ValidateSendsPortZeroWhenTheStoredPortIsNotANumber) {
  std::string ssh = sshVault("k");
  std::string box = buildbox("bb", ssh, "Linux", "SSH");
  // Replaces only the read by id; the listing is still answered by the simulator. The port is a
  // quoted string and the user name a number, and neither is accepted in that form: they are sent
  // as "0" and "". The answer has no name or type, so the bb and buildBox in the request do not
  // come from it.
  sim.InjectFault("GET", "/api/vault-service/v1/vault/" + box, 200,
                  R"({"_id":")" + box + R"(","host":"h","port":"22","vaultId":")" + ssh +
                      R"(","buildBoxUsername":7,"connectionType":"SSH","osType":"Linux"})");
  // An accepted request with an empty body makes the command print its fixed success line.
  sim.InjectFault("POST", "/api/transform-service-linux/validateBuildBox", 202, "");
  auto r = kv.Run({"vault", "validate", "buildbox", "--buildboxName", "bb"});
  EXPECT_EQ(r.status, 0);
  // Mismatched members stay empty; what decoded is still used.
  EXPECT_EQ(requests("POST").back().body, R"({"host":"h","port":"0","vaultId":")" + ssh +
                                               R"(","osType":"Linux","connectionType":"SSH","username":"","id":")" +
                                               box + R"(","name":"bb","type":"buildBox"})");
  EXPECT_EQ(r.out, "Validating buildbox connection...\n✓ Validation triggered successfully\n" + kPortalNote);
}

TEST_F(Buildbox, ValidateReadsTheListedIdInsideTheVaultPath) {
  // The listing hands out an id with slashes in it. The id must stay one path segment, so each
  // slash is sent as %2F and the request still falls under the vault path.
  sim.InjectFault("GET", "/api/vault-service/v1/vault/", 200,
                  R"({"vaults":[{"_id":"../../core-engine/v1/nodes/n1","name":"bb","type":"buildBox"}]})", 1);
  kv.Run({"vault", "validate", "buildbox", "--buildboxName", "bb"});
  auto gets = requests("GET");
  ASSERT_EQ(gets.size(), 2u);
  EXPECT_EQ(gets[1].target, "/api/vault-service/v1/vault/..%2F..%2Fcore-engine%2Fv1%2Fnodes%2Fn1");
}

TEST_F(Buildbox, ValidateWithoutAMatchingBuildboxSendsNothing) {
  // A vault called bb exists but is of the SSH kind, so both runs below must end as "not found".
  sshVault("bb");
  auto usage = kv.Run({"vault", "validate", "buildbox"});
  // Without a name only the usage text is printed.
  EXPECT_EQ(usage.out, "Usage: kvctl vault validate buildbox --buildboxName=<name>\n");
  for (const char* name : {"bb", "BB"}) {
    auto r = kv.Run({"vault", "validate", "buildbox", "--buildboxName", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("✗ Buildbox vault '") + name + "' not found.\n");
  }
  EXPECT_EQ(requests("POST").size(), 1u);  // only the SSH vault stored above
}

TEST_F(Buildbox, ValidateTransportFailureIsReturnedAsExitOne) {
  // Three requests are scripted: the listing and the details succeed, then the validation POST is
  // cut off. The port is a JSON number here.
  ScriptedServer server({ScriptedServer::Json(R"({"vaults":[{"_id":"b1","name":"bb","type":"buildBox"}]})"),
                         ScriptedServer::Json(R"({"_id":"b1","host":"h","port":22})"), ""});
  kv.WriteSession(server.BaseUrl(), "t");
  auto r = kv.Run({"vault", "validate", "buildbox", "--buildboxName", "bb"});
  EXPECT_EQ(r.status, 1);
  // The progress line is already printed when the POST fails, so the error follows it on stdout.
  EXPECT_EQ(r.out.rfind("Validating buildbox connection...\nError: Post \"" + server.BaseUrl() +
                            "/api/transform-service-linux/validateBuildBox\": ",
                        0),
            0u)
      << r.out;
  // The error must reach stderr as well; naming the endpoint is enough to recognise it.
  EXPECT_NE(r.err.find("validateBuildBox"), std::string::npos) << r.err;
}

}  // namespace
