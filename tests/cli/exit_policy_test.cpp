// The exit policy seen from outside: failures a command reports exit 0 by
// the product's rules and 1 under KV_STRICT=true, with the same output;
// transport failures exit 2 and "already present" answers 0 either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"

namespace {

using harness::Kvctl;

// The value must be exactly "true" in lower case; another spelling leaves strict mode off.
const std::map<std::string, std::string> kStrict = {{"KV_STRICT", "true"}};

// Each test gets its own appliance and session, so vaults created in one cannot be seen by
// another.
class ExitPolicy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The session needs the address of the running appliance, so it must start first; the
    // assertion ends the setup if it does not.
    ASSERT_GT(sim.Start(), 0);
    kv.WriteSession(sim.BaseUrl(), sim.Token());
  }
  // The same run without and with KV_STRICT: output identical, statuses returned.
  std::pair<int, int> both(const std::vector<std::string>& args, const std::string& wantOut,
                           const std::string& wantErr) {
    // The command really runs twice against the same appliance. This suits commands that leave its
    // state alone, such as refused ones; a successful create or delete would answer differently
    // the second time and fail the comparison.
    auto normal = kv.Run(args);
    auto strict = kv.Run(args, kStrict);
    EXPECT_EQ(normal.out, wantOut) << args[0];
    EXPECT_EQ(normal.err, wantErr) << args[0];
    EXPECT_EQ(strict.out, normal.out) << args[0];
    EXPECT_EQ(strict.err, normal.err) << args[0];
    // The statuses are returned rather than checked, because the expected pair depends on the
    // command.
    return {normal.status, strict.status};
  }

  sim::Appliance sim;
  Kvctl kv;
};

TEST_F(ExitPolicy, ReportedFailuresAndNamesNotFoundExitZeroUnlessStrict) {
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"vault", "delete", "--name", "nope"}, "✗ Vault 'nope' not found; nothing was deleted.\n", ""},
      {{"pellam", "updateContainers", "--blueprintName", "nope", "--blueprintVersion", "1", "--deploymentName", "d",
        "--containerName", "c", "--imageTag", "t"},
       "✗ Error: Blueprint with name 'nope' not found.\n", ""},
      // Said before the blank line the command always ends with.
      {{"pellam", "deploy", "--eks", "nope"}, "", "EKS Blueprint - nope not found\n"},
      {{"vault", "delete"}, "Invalid usage. Please supply a valid name\n", ""},
      {{"discover", "get", "nodes"},
       "Please provide a project name. Usage: kvctl discover get nodes --project=<project-name>\n", ""},
      {{"eks", "update"}, "",
       "Required input parameters not provided\nCommand usage is : kvctl eks update --name \"EKS Cluster name\"\n"},
      {{"login", "-u", "admin@korvel.local", "-p", "wrong", "-s", sim.BaseUrl()},
       "Login failed: Invalid email or password\n", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(both(c.args, c.out, c.err), std::make_pair(0, 1)) << c.args[0] << " " << c.args[1];
  }
  // Anything but the exact word keeps the product's rule.
  EXPECT_EQ(kv.Run({"vault", "delete", "--name", "nope"}, {{"KV_STRICT", "TRUE"}}).status, 0);
}

TEST_F(ExitPolicy, SuccessStaysZeroUnderStrict) {
  // Creates the vault that the next line deletes, so both successes are checked under strict.
  auto r = kv.Run({"vault", "create", "password", "--vaultname", "p"}, kStrict);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(kv.Run({"vault", "delete", "--name", "p"}, kStrict).status, 0);
}

TEST_F(ExitPolicy, AnAlreadyPresentBuildboxExitsZeroEitherWay) {
  const std::vector<std::string> create = {"vault", "create", "buildbox", "--vaultname", "bb", "--host", "10.0.0.5",
                                           "--osType", "linux"};
  // Stores the vault once, outside the comparison, so that both runs below meet the same 409.
  auto first = kv.Run(create, kStrict);
  ASSERT_EQ(first.status, 0) << first.out << first.err;
  ASSERT_NE(first.out.find("\"name\": \"bb\""), std::string::npos) << first.out;

  // The message about the empty SSH vault name does not end the command: the create request still
  // follows. The 409 is printed like a failure, yet the status stays 0 even under strict.
  auto [normal, strict] = both(create,
                               "✗ SSH vault '' not found.\nCreating buildbox vault...\n"
                               "✗ Failed to create buildbox vault (HTTP 409)\n"
                               "Error details: {\n  \"status\": false,\n"
                               "  \"message\": \"Vault with name 'bb' already exists\"\n}\n",
                               "");
  EXPECT_EQ(normal, 0);
  EXPECT_EQ(strict, 0);

  // Another refusal of the same command is a reported failure.
  sim.InjectFault("POST", "/api/vault-service/v1/vault/", 400, R"({"status":false})", 2);
  EXPECT_EQ(both({"vault", "create", "buildbox", "--vaultname", "b2"},
                 "✗ SSH vault '' not found.\nCreating buildbox vault...\n"
                 "✗ Failed to create buildbox vault (HTTP 400)\nError details: {\n  \"status\": false\n}\n",
                 ""),
            std::make_pair(0, 1));
}

// Commands whose outcome is the appliance's answer print it whatever its
// status; a refusal is then a reported failure.
TEST_F(ExitPolicy, ARefusingAnswerPrintedAsItCameIsAReportedFailure) {
  ASSERT_EQ(kv.Run({"vault", "create", "password", "--vaultname", "twice"}).status, 0);
  // The duplicate is refused too, but unlike the buildbox case it counts as a failure under
  // strict.
  auto again = kv.Run({"vault", "create", "password", "--vaultname", "twice"}, kStrict);
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("already exists"), std::string::npos) << again.out;


  auto [normal, strict] =
      both({"eks", "delete", "--name", "nope"}, "", "{\"status\":false,\"message\":\"EKS Blueprint nope not found\"}\n");
  EXPECT_EQ(normal, 0);
  EXPECT_EQ(strict, 1);
}

TEST_F(ExitPolicy, TransportFailuresExitTwoEitherWay) {
  // Replaces the session from the setup with an address where no server is expected, so the
  // request fails before any answer arrives.
  kv.WriteSession("http://127.0.0.1:1", "t");
  for (const auto& env : {std::map<std::string, std::string>{}, kStrict}) {
    auto r = kv.Run({"vault", "create", "aws", "--vaultname", "a"}, env);
    EXPECT_EQ(r.status, 2) << r.err;
    // Checks just the start of the message, as the reason behind it depends on the system.
    EXPECT_EQ(r.err.rfind("Post \"http://127.0.0.1:1/", 0), 0u) << r.err;
  }
}

}  // namespace
