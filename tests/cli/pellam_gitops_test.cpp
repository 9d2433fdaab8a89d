// `pellam deploy`, `pellam promote` and `pellam getDeployedApps`.
#include <nlohmann/json.hpp>

#include "cli/deploy_fixture.hpp"
#include "cli/raw_peer.hpp"

namespace {

using deploytest::DeployTest;

// Checks publishing an application to an EKS blueprint, promoting it to another and listing what
// was deployed. Deploy and promote run against the simulated appliance, where names are resolved
// to ids by first match before one POST is sent; the tests compare its raw body and the commits it
// leaves behind. The listing runs against a scripted raw peer instead, because its GET carries a
// body that must be read. Failed lookups differ by command: some end the run, others send an empty
// id.
const std::string kDeploy = "/api/cloud-infra-service/gitOps/deploy";
const std::string kPromote = "/api/cloud-infra-service/gitOps/promote";
const std::string kCommits = "/api/cloud-infra-service/gitOps/getGitopsCommits";

class PellamGitOps : public DeployTest {
 protected:
  void SetUp() override {
    DeployTest::SetUp();
    // First-match lookups: the first "shop" (app-1) and, among its versions,
    // the first whose version is "1.2" (v-12) and the first named "shop" for
    // the namespace (v-9, whose version is "1.2" too but comes later).
    seed([](sim::DeployState& st) {
      st.applications = {{"app-1", "shop", {{"v-0", "other", "0.1", "ns-other", {}, ""},
                                            {"v-12", "shop-x", "1.2", "ns-x", {}, ""},
                                            {"v-9", "shop", "1.2", "ns-shop", {}, ""}}},
                         {"app-2", "shop", {{"v-22", "shop", "1.2", "ns-late", {}, ""}}}};
    });
    // "staging" appears twice, as eks-1 and eks-3, so a lookup that took the last match would show
    // up as eks-3 in the bodies.
    seedEks([](sim::EksState& st) {
      st.blueprints = {{"eks-1", "staging", "", "complete", {}, "", "", "", "", "", "", "", ""},
                       {"eks-2", "prod", "", "complete", {}, "", "", "", "", "", "", "", ""},
                       {"eks-3", "staging", "", "complete", {}, "", "", "", "", "", "", "", ""}};
    });
  }
};

TEST_F(PellamGitOps, DeployPublishesWithTheFirstMatches) {
  auto r = kv.Run({"pellam", "deploy", "--eks", "staging", "--appBlueprintName", "shop", "--appBlueprintVersion", "1.2"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  auto posts = requests("POST", kDeploy);
  ASSERT_EQ(posts.size(), 1u);
  // Two separate searches feed this body: the version 1.2 gives v-12, while the name shop gives
  // v-9 and its namespace ns-shop. The path is the blueprint name and the version joined by a
  // slash.
  EXPECT_EQ(posts[0].body,
            R"({"eksBlueprintId":"eks-1","applicationName":"shop","appBlueprintId":"app-1","appBlueprintVersionId":"v-12",)"
            R"("applicationNamespace":"ns-shop","applicationPath":"shop/1.2"})");
  EXPECT_EQ(r.err, "{\n  \"status\": true,\n  \"message\": \"Application published to the GitOps repository\"\n}\n");
}

TEST_F(PellamGitOps, DeployStopsAtTheFirstLookupThatFails) {
  // Each row passes the lookups before the one it breaks, so the messages also show their order:
  // EKS blueprint, application, version.
  struct Case {
    std::string eks, app, version, err;
  } cases[] = {
      {"nope", "shop", "1.2", "EKS Blueprint - nope not found\n"},
      {"prod", "Shop", "1.2", "Application Blueprint - Shop not Found\n"},
      {"prod", "shop", "9.9", "Application Blueprint Version - 9.9 not Found\n"},
  };
  for (const auto& c : cases) {
    auto r = kv.Run({"pellam", "deploy", "--eks", c.eks, "--appBlueprintName", c.app, "--appBlueprintVersion", c.version});
    // A failed lookup is told by the message alone; the exit status stays 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_TRUE(requests("POST").empty());
}

TEST_F(PellamGitOps, PromoteGoesOnWithoutAnEksBlueprintButNotWithoutTheVersion) {
  auto r = kv.Run({"pellam", "promote", "--source", "gone", "--applicationName", "shop", "--target", "prod",
                   "--appBlueprintVersion", "1.2"});
  EXPECT_EQ(r.status, 0);
  auto posts = requests("POST", kPromote);
  ASSERT_EQ(posts.size(), 1u);
  // The unknown source goes as an empty id, while the target is still resolved to eks-2.
  EXPECT_EQ(posts[0].body,
            R"({"sourceEksBlueprintId":"","applicationName":"shop","appBlueprintVersionId":"v-12","targetEksBlueprintId":"eks-2"})");
  // The first line comes from the failed lookup and the rest is the service's answer to the empty
  // source id.
  EXPECT_EQ(r.err, "EKS Blueprint - gone not found\n{\n  \"status\": false,\n  \"message\": "
                   "\"Application version is not published to the source EKS Blueprint\"\n}\n");

  sim.ClearRequests();
  auto missing = kv.Run({"pellam", "promote", "--source", "staging", "--applicationName", "shop", "--target", "prod",
                         "--appBlueprintVersion", "2.0"});
  // An unknown version ends the run, unlike an unknown EKS blueprint, so no POST follows.
  EXPECT_EQ(missing.err, "Application Blueprint Version - 2.0 not Found\n");
  EXPECT_TRUE(requests("POST").empty());
}

TEST_F(PellamGitOps, PublishThenPromoteRecordsACommitPerEksBlueprint) {
  // The promotion depends on this publication: without a commit for the source the service
  // refuses, as the test above shows.
  kv.Run({"pellam", "deploy", "--eks", "staging", "--appBlueprintName", "shop", "--appBlueprintVersion", "1.2"});
  auto r = kv.Run({"pellam", "promote", "--source", "staging", "--applicationName", "shop", "--target", "prod",
                   "--appBlueprintVersion", "1.2"});
  EXPECT_EQ(r.err, "{\n  \"status\": true,\n  \"message\": \"Application promoted\"\n}\n");
  // The simulator's state is read directly here, so its mutex is held until the last check.
  std::lock_guard<std::mutex> lock(sim.mutex());
  const auto& commits = sim.State<sim::DeployState>().commits;
  ASSERT_EQ(commits.size(), 2u);
  EXPECT_EQ(commits[0].eksBlueprintId, "eks-1");
  EXPECT_EQ(commits[1].eksBlueprintId, "eks-2");
  EXPECT_EQ(commits[1].applicationPath, "shop/1.2");
}

// The listing is a GET with a body: a peer that reads it answers instead
// of the stand-in appliance.
class DeployedApps : public ::testing::Test {
 protected:
  // The handler picks its answer by path and, for the commits, by the exact body, including the
  // space after the colon. A request that differs in any byte gets an empty list, so a wrong body
  // shows up as missing rows.
  DeployedApps()
      : peer([](const rawpeer::Seen& s) -> std::pair<int, std::string> {
          if (s.path == "/api/cloud-infra-service/eksBlueprint/get") {
            return {200, R"([{"_id":"eks-1","name":"staging"},{"_id":"eks-2","name":"prod"}])"};
          }
          if (s.path == kCommits && s.body == "{\"eksBlueprintId\": \"eks-2\"}") {
            return {200, R"([{"_id":"c-1","userId":"u","eksBlueprintId":"eks-2","applicationName":"shop",)"
                         R"("appBlueprintId":"app-1","appBlueprintVersionId":"v-12","applicationPath":"shop/1.2",)"
                         R"("applicationNamespace":"ns-shop","timeWhenUpdated":"2024-03-07T14:05:09.500Z","__v":0}])"};
          }
          return {200, "[]"};
        }) {
    // Runs once both members exist: the peer has its port by then, and kv can store the address
    // with a token.
    kv.WriteSession(peer.BaseUrl(), "t0k");
  }
  // Declared before kv, so it is built first and destroyed last.
  rawpeer::Peer peer;
  harness::Kvctl kv;
};

TEST_F(DeployedApps, TableOrJsonOfTheCommitsOfTheNamedEksBlueprint) {
  auto table = kv.Run({"pellam", "getDeployedApps", "--eks", "prod"});
  EXPECT_EQ(table.status, 0);
  // The heading goes to standard error, which keeps standard output to the table alone.
  EXPECT_EQ(table.err, "Following are the applications deployed to EKS cluster prod Cluster Id: eks-2\n");
  // The time loses its trailing zeros, .500 becoming .5. With " UTC" it would be 31 characters,
  // and the zone wraps to a second line whose other cells are blank.
  EXPECT_EQ(table.out,
            "+-----+------------------+------------------+-----------------------+-----------------------------+\n"
            "| ID  | APPLICATION NAME | APPLICATION PATH | APPLICATION NAMESPACE |        UPDATED TIME         |\n"
            "+-----+------------------+------------------+-----------------------+-----------------------------+\n"
            "| c-1 | shop             | shop/1.2         | ns-shop               | 2024-03-07 14:05:09.5 +0000 |\n"
            "|     |                  |                  |                       | UTC                         |\n"
            "+-----+------------------+------------------+-----------------------+-----------------------------+\n");
  auto seen = peer.Requests();
  // One request finds the id of the EKS blueprint and the next one asks for its commits.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].body, "{\"eksBlueprintId\": \"eks-2\"}");
  // The recorded head stops before the blank line, so this match needs another header after the
  // token.
  EXPECT_NE(seen[1].head.find("\r\ntoken: t0k\r\n"), std::string::npos);

  auto json = kv.Run({"pellam", "getDeployedApps", "--eks", "prod", "--output", "json"});
  EXPECT_EQ(json.err, "");
  // The JSON form keeps fields the table leaves out, such as userId and __v, shortens the time in
  // the same way and ends without a newline.
  EXPECT_EQ(json.out,
            "[\n  {\n    \"_id\": \"c-1\",\n    \"userId\": \"u\",\n    \"eksBlueprintId\": \"eks-2\",\n"
            "    \"applicationName\": \"shop\",\n    \"appBlueprintId\": \"app-1\",\n    \"appBlueprintVersionId\": \"v-12\",\n"
            "    \"applicationPath\": \"shop/1.2\",\n    \"applicationNamespace\": \"ns-shop\",\n"
            "    \"timeWhenUpdated\": \"2024-03-07T14:05:09.5Z\",\n    \"__v\": 0\n  }\n]");
}

TEST_F(DeployedApps, NeedsAnEksNameAndGoesOnWithAnUnknownOne) {
  auto r = kv.Run({"pellam", "getDeployedApps"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "Required input parameters not provided\nCommand usage is : kvctl pellam deploy --eks \"EKS Cluster name\"\n");
  // The check for the name comes before any lookup, so the peer is never contacted.
  EXPECT_TRUE(peer.Requests().empty());

  // The name with a quote in it appears in the message but never in the body, which carries an
  // empty id and gets the peer's default empty list.
  auto unknown = kv.Run({"pellam", "getDeployedApps", "--eks", "x\"y", "--output", "json"});
  EXPECT_EQ(unknown.err, "EKS Blueprint - x\"y not found\n");
  EXPECT_EQ(unknown.out, "[]");
  EXPECT_EQ(peer.Requests().back().body, "{\"eksBlueprintId\": \"\"}");
}

}  // namespace
