// `eks get|delete|create|update|about|output`.
#include <nlohmann/json.hpp>

#include "cli/deploy_fixture.hpp"
#include "cli/raw_peer.hpp"

namespace {

using deploytest::DeployTest;

// The trailing slash lets the tests append an endpoint name directly, as in kEks + "destroy".
const std::string kEks = "/api/cloud-infra-service/eksBlueprint/";

// Tests on this fixture run kvctl against the simulated appliance and then read back the requests
// it recorded. The eks output case uses a raw peer instead, since its answer depends on the body
// of a GET.
class EksBlueprints : public DeployTest {
 protected:
  // The records are filled by position, so a changed field order in the blueprint type would shift
  // every value after it. The first has two resources, a fractional second and a two-line error
  // log; the second leaves env, resources and log empty, which exercises blank cells and empty
  // lists.
  void seedTwo() {
    seedEks([](sim::EksState& st) {
      st.blueprints = {{"eks-1", "web", "prod", "complete", {"vpc-1", "eks-1"}, "2024-03-07T14:05:09.5Z",
                        "line 1\nline 2", "", "", "", "", "aws eks update-kubeconfig --name web", "https://web.eks"},
                       {"eks-2", "db", "", "failed", {}, "2024-03-08T01:02:03Z", "", "", "", "", "", "", ""}};
    });
  }
};

// The time column shows both sides of the wrap limit. The 29-character time of db stays on one
// line and sets the column width, while the ".5" makes the time of web 31 characters long, so it
// breaks at the space before UTC and adds a row with the other cells blank.
const std::string kTable =
    "+--------------+------------+-------------+-------------------------------+----------+\n"
    "| CLUSTER NAME | CLUSTER ID | ENVIRONMENT |         UPDATED TIME          |  STATUS  |\n"
    "+--------------+------------+-------------+-------------------------------+----------+\n"
    "| web          | eks-1      | prod        | 2024-03-07 14:05:09.5 +0000   | complete |\n"
    "|              |            |             | UTC                           |          |\n"
    "| db           | eks-2      |             | 2024-03-08 01:02:03 +0000 UTC | failed   |\n"
    "+--------------+------------+-------------+-------------------------------+----------+\n";

TEST_F(EksBlueprints, GetChoosesResourcesLogJsonOrTableByExactOptions) {
  seedTwo();
  // With a name, resources and debug write plain lines to stderr and leave stdout empty, and an
  // unknown name prints nothing at all. Options without a name, or in another case such as
  // RESOURCES or JSON, fall back to the table: its title goes to stderr and the table itself to
  // stdout.
  struct Case {
    std::vector<std::string> flags;
    std::string out, err;
  } cases[] = {
      {{"--name", "web", "--options", "resources"}, "", "vpc-1\neks-1\n"},
      {{"--name", "web", "--options", "debug"}, "", "line 1\nline 2\n"},
      {{"--name", "none", "--options", "debug"}, "", ""},
      {{"--options", "resources"}, kTable, "Following is the status of EKS Blueprints\n"},
      {{"--name", "web", "--options", "RESOURCES"}, kTable, "Following is the status of EKS Blueprints\n"},
      {{"--output", "JSON"}, kTable, "Following is the status of EKS Blueprints\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"eks", "get"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = kv.Run(args);
    EXPECT_EQ(r.status, 0);
    // The label is the value of the first flag, so a case needs at least two entries in flags.
    EXPECT_EQ(r.out, c.out) << c.flags[1];
    EXPECT_EQ(r.err, c.err) << c.flags[1];
  }

  auto json = kv.Run({"eks", "get", "--output", "json"});
  EXPECT_EQ(json.err, "");
  // JSON output ends without a newline, unlike the table.
  EXPECT_NE(json.out.back(), '\n');
  // ordered_json keeps members in the order they were printed; plain json would sort the keys and
  // the order check below would prove nothing.
  auto list = nlohmann::ordered_json::parse(json.out);
  ASSERT_EQ(list.size(), 2u);
  std::vector<std::string> keys;
  for (auto it = list[0].begin(); it != list[0].end(); ++it) keys.push_back(it.key());
  // Seven of the thirteen seeded fields are printed. The kubectl command and the endpoint are left
  // out here and belong to eks output.
  EXPECT_EQ(keys, (std::vector<std::string>{"resourcesCreated", "_id", "name", "env", "status", "timeWhenUpdated", "errorLog"}));
  // JSON passes the time through as stored; the reformatting seen in kTable applies to the table
  // alone.
  EXPECT_EQ(list[0]["timeWhenUpdated"], "2024-03-07T14:05:09.5Z");
  EXPECT_EQ(list[1]["resourcesCreated"], nlohmann::ordered_json::array());
}

TEST_F(EksBlueprints, AnEmptyListingIsAHeaderOnlyTableOrAnEmptyList) {
  auto table = kv.Run({"eks", "get"});
  EXPECT_EQ(table.err, "Following is the status of EKS Blueprints\n");
  // With no rows the columns shrink to the width of their titles, and the closing rule directly
  // follows the one under the header.
  EXPECT_EQ(table.out,
            "+--------------+------------+-------------+--------------+--------+\n"
            "| CLUSTER NAME | CLUSTER ID | ENVIRONMENT | UPDATED TIME | STATUS |\n"
            "+--------------+------------+-------------+--------------+--------+\n"
            "+--------------+------------+-------------+--------------+--------+\n");
  EXPECT_EQ(kv.Run({"eks", "get", "--output", "json"}).out, "[]");
}

TEST_F(EksBlueprints, CreateResolvesBothVaultsAndSendsTheRecordInOrder) {
  ASSERT_EQ(kv.Run({"vault", "create", "aws", "--vaultname", "aws-1", "--accesskey", "AK", "--secretkey", "SK"}).status, 0);
  harness::WriteText(kv.home() + "/key", "key material\n");
  ASSERT_EQ(kv.Run({"vault", "create", "ssh", "--vaultname", "ssh-1", "--sshkey", kv.home() + "/key"}).status, 0);
  // The indexes rely on the listing returning the vaults in creation order, aws-1 before ssh-1.
  // Swapped ids would show up in the body comparison below.
  auto listed = nlohmann::json::parse(kv.Run({"vault", "list", "--output", "json"}).out);
  std::string awsId = listed["vaults"][0]["_id"], sshId = listed["vaults"][1]["_id"];
  // Forgets the vault calls, so what is recorded from here on comes from eks create.
  sim.ClearRequests();

  auto r = kv.Run({"eks", "create", "--awsVaultName", "aws-1", "--sshVaultName", "ssh-1", "--eksGitRepositoryUrl",
                   "git@git.example.com:team/infra.git", "--blueprint", "clusters/web.json", "--env", "prod"});
  EXPECT_EQ(r.status, 0);
  auto posts = requests("POST", kEks + "createFromGit");
  ASSERT_EQ(posts.size(), 1u);
  // Comparing the raw body fixes the member order as well as the values. The order is not that of
  // the flags: env comes first although --env is given last.
  EXPECT_EQ(posts[0].body, R"({"env":"prod","sshVaultId":")" + sshId + R"(","awsVaultId":")" + awsId +
                               R"(","eksGitRepositoryUrl":"git@git.example.com:team/infra.git","eksPayloadFileInGit":"clusters/web.json"})");
  EXPECT_EQ(posts[0].Header("kvostype"), "linux");
  // 40 is the length of the expected prefix, so both must change together. The rest of the message
  // is left unchecked.
  EXPECT_EQ(r.err.substr(0, 40), R"({"status":true,"message":"EKS Blueprint )");
  EXPECT_EQ(r.err.back(), '\n');

  // Without --env the member is sent empty.
  kv.Run({"eks", "create", "--awsVaultName", "aws-1", "--sshVaultName", "ssh-1", "--eksGitRepositoryUrl", "u",
          "--blueprint", "db.json"});
  // A missing member would read as null here and fail the comparison, so this proves that env is
  // present and empty.
  EXPECT_EQ(nlohmann::json::parse(requests("POST", kEks + "createFromGit").back().body)["env"], "");

  // Without this, the creates above would break the final check that no POST was sent.
  sim.ClearRequests();
  auto unknown = kv.Run({"eks", "create", "--awsVaultName", "nope", "--sshVaultName", "ssh-1", "--eksGitRepositoryUrl",
                         "u", "--blueprint", "b"});
  EXPECT_EQ(unknown.err, "AWS vault - nope not found\n");
  // The AWS name resolves this time, so the run gets as far as the SSH lookup.
  auto badSsh = kv.Run({"eks", "create", "--awsVaultName", "aws-1", "--sshVaultName", "nope", "--eksGitRepositoryUrl",
                        "u", "--blueprint", "b"});
  EXPECT_EQ(badSsh.err, "SSH vault - nope not found\n");
  EXPECT_TRUE(requests("POST").empty());
}

TEST_F(EksBlueprints, CreateAndUpdateWithoutTheirInputsPrintUsageAndSendNothing) {
  // Only the repository URL is absent, which shows that one missing input is enough.
  auto create = kv.Run({"eks", "create", "--awsVaultName", "a", "--sshVaultName", "s", "--blueprint", "b"});
  EXPECT_EQ(create.err,
            "Required input parameters not provided\nCommand usage is : kvctl eks create  --awsVaultName  \"awsVaultName\" "
            "--sshVaultName \"sshVaultName\" --eksGitRepositoryUrl \"git@git.example.com:username/repo.git\" "
            "--blueprint \"path to blueprint JSON file in git\"\n");
  auto update = kv.Run({"eks", "update"});
  EXPECT_EQ(update.err, "Required input parameters not provided\nCommand usage is : kvctl eks update --name \"EKS Cluster name\"\n");
  // Not even a vault lookup may happen: the inputs are checked before the first request.
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(EksBlueprints, UpdateAndDeleteSendTheNameEncodedAndPrintTheAnswerAsReceived) {
  // The quote in the name tests escaping in both directions: the body must carry it as \", and the
  // answer must reach stderr with its own escape intact plus one newline.
  seedEks([](sim::EksState& st) { st.blueprints = {{"eks-1", "we\"b", "", "complete", {}, "", "", "", "", "", "", "", ""}}; });
  auto update = kv.Run({"eks", "update", "--name", "we\"b"});
  EXPECT_EQ(requests("POST", kEks + "updateFromGit").back().body, R"({"name":"we\"b"})");
  EXPECT_EQ(requests("POST", kEks + "updateFromGit").back().Header("kvostype"), "linux");
  EXPECT_EQ(update.err, "{\"status\":true,\"message\":\"EKS Blueprint we\\\"b update started\"}\n");

  auto del = kv.Run({"eks", "delete", "--name", "we\"b"});
  EXPECT_EQ(requests("POST", kEks + "destroy").back().body, R"({"name":"we\"b"})");
  EXPECT_EQ(requests("POST", kEks + "destroy").back().Header("kvostype"), "linux");
  EXPECT_EQ(del.err, "{\"status\":true,\"message\":\"EKS Blueprint we\\\"b destroy started\"}\n");

  // Unlike update, delete has no check for a missing name. It sends an empty one and prints the
  // refusal, where the double space marks the empty name.
  auto empty = kv.Run({"eks", "delete"});
  EXPECT_EQ(requests("POST", kEks + "destroy").back().body, R"({"name":""})");
  EXPECT_EQ(empty.err, "{\"status\":false,\"message\":\"EKS Blueprint  not found\"}\n");
}

// The outputs request is a GET with a body: a peer that reads it answers.
TEST(EksOutput, FollowsTheGlobalOutputFlag) {
  // Method, path and body must all match to get the 200. A client that dropped the body of the GET
  // would receive the 404, so a successful run proves the body was sent.
  rawpeer::Peer peer([](const rawpeer::Seen& s) -> std::pair<int, std::string> {
    if (s.method == "GET" && s.path == kEks + "output" && s.body == R"({"name":"web"})") {
      return {200, R"({"status":true,"message":{"configure_kubectl":"aws eks update-kubeconfig --name web",)"
                   R"("eks_cluster_endpoint":"https://web.eks"}})"};
    }
    return {404, R"({"status":false,"message":"EKS Blueprint not found"})"};
  });
  harness::Kvctl kv;
  kv.WriteSession(peer.BaseUrl(), "t0k");
  // Without the global flag the message member is printed as JSON with two-space indent, without
  // the status wrapper and without a final newline.
  auto json = kv.Run({"eks", "output", "--name", "web"});
  EXPECT_EQ(json.status, 0);
  EXPECT_EQ(json.out, "{\n  \"configure_kubectl\": \"aws eks update-kubeconfig --name web\",\n"
                      "  \"eks_cluster_endpoint\": \"https://web.eks\"\n}");
  EXPECT_EQ(json.err, "");

  auto table = kv.Run({"--output", "table", "eks", "output", "--name", "web"});
  EXPECT_EQ(table.out,
            "+----------------------+---------------------------+\n"
            "|        OUTPUT        |          DETAILS          |\n"
            "+----------------------+---------------------------+\n"
            "| Kubectl get config   | aws eks update-kubeconfig |\n"
            "|                      | --name web                |\n"
            "| EKS Cluster Endpoint | https://web.eks           |\n"
            "+----------------------+---------------------------+\n");

  // An unknown format is no error; it just prints nothing on either stream.
  auto other = kv.Run({"--output", "yaml", "eks", "output", "--name", "web"});
  EXPECT_EQ(other.out, "");
  EXPECT_EQ(other.err, "");

  // The changed name misses the match in the peer, so the 404 message appears as bare text. The
  // quote again checks the encoding.
  auto missing = kv.Run({"eks", "output", "--name", "w\"eb"});
  EXPECT_EQ(missing.err, "EKS Blueprint not found\n");
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(peer.Requests().back().body, R"({"name":"w\"eb"})");

  // The flag is accepted before the subcommand but refused after it. The unchanged request count
  // shows that the refusal comes before anything is sent.
  size_t before = peer.Requests().size();
  auto refused = kv.Run({"eks", "output", "--name", "web", "--output", "table"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out.find("+---"), std::string::npos);
  EXPECT_EQ(peer.Requests().size(), before);
}

TEST_F(EksBlueprints, AboutPrintsTheAnswerReindented) {
  auto r = kv.Run({"eks", "about"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can only match at the very start, so this is a starts-with test.
  EXPECT_EQ(r.err.rfind("{\n  \"status\": true,\n  \"message\": \"EKS blueprints", 0), 0u) << r.err;
  // A body that is not JSON cannot be reindented, so what remains on stderr is the newline alone.
  sim.InjectFault("GET", kEks + "about", 502, "<html>bad gateway</html>");
  EXPECT_EQ(kv.Run({"eks", "about"}).err, "\n");
}

}  // namespace
