// `pellam updateContainers`, `startApplicationDeployment` and `deleteWorkload`.
#include <nlohmann/json.hpp>

#include "cli/deploy_fixture.hpp"

namespace {

using deploytest::DeployTest;
using PellamContainers = DeployTest;

// Checks commands that turn names into ids through a chain of GETs before they act. An update
// walks from blueprint to version to deployment to container, each answer giving the id for the
// next path, and ends in a POST; starting a deployment also needs a cluster id, and deleting a
// workload lists by application and then sends one request per match. The tests seed the simulator
// with duplicate names to show which match wins, then compare the recorded requests and the
// printed text.
const std::string kUpdate = "/api/pellam-service/app/blueprint/container/k8s/k8sContainer/update/";

// The image tag is fixed at 1.1, so callers vary just the four names that the lookups use.
std::vector<std::string> updateArgs(const std::string& blueprint, const std::string& version,
                                    const std::string& deployment, const std::string& container) {
  return {"pellam", "updateContainers", "--blueprintName", blueprint, "--blueprintVersion", version,
          "--deploymentName", deployment, "--containerName", container, "--imageTag", "1.1"};
}

TEST_F(PellamContainers, UpdateTakesTheLastBlueprintVersionAndDeploymentAndTheFirstContainer) {
  seedShop();
  auto r = kv.Run(updateArgs("shop", "1.0", "web", "api"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "✓ Container updated successfully\n  imageUrl: repo/app:1.1\n");
  EXPECT_EQ(r.err, "");
  // The paths show the chain: app-2, v-2b and d-2 each come from the answer before, and c-1 ends
  // up in the POST path.
  auto gets = requests("GET");
  ASSERT_EQ(gets.size(), 4u);
  EXPECT_EQ(gets[1].path, "/api/pellam-service/app/get/app-2/versions");
  EXPECT_EQ(gets[2].path, "/api/pellam-service/app/blueprint/container/k8s/deployment/list/v-2b");
  EXPECT_EQ(gets[3].path, "/api/pellam-service/app/blueprint/container/k8s/k8sContainer/list/d-2");
  auto posts = requests("POST");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, kUpdate + "c-1");
  // The new URL joins the image's repository with the tag from the flags. Fields without a value
  // go as empty strings and ports as null, and the raw comparison holds the order.
  EXPECT_EQ(posts[0].body,
            R"({"metadata":{"name":"api"},"entityFrom":"","imageName":"","imageUrl":"repo/app:1.1","ports":null,"imageOS":"","imagePullPolicy":""})");
  EXPECT_EQ(posts[0].Header("token"), sim.Token());
}

TEST_F(PellamContainers, UpdateReportsTheFirstNameThatMatchesNothing) {
  seedShop();
  // Each row spoils one name and keeps the ones before it right, so the message shows which lookup
  // stopped the run. "Shop" also shows that case matters.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {updateArgs("Shop", "1.0", "web", "api"), "✗ Error: Blueprint with name 'Shop' not found.\n"},
      {updateArgs("shop", "2.0", "web", "api"), "✗ Error: Blueprint version '2.0' not found for blueprint 'shop'.\n"},
      {updateArgs("shop", "1.0", "db", "api"),
       "✗ Error: Deployment with name 'db' not found in blueprint version '1.0'.\n"},
      {updateArgs("shop", "1.0", "web", "cache"), "✗ Error: Container with name 'cache' not found in deployment 'web'.\n"},
  };
  for (const auto& c : cases) {
    auto r = kv.Run(c.args);
    // A failed lookup still exits with 0 and reports on standard output, so callers have to read
    // the text.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
  // Nothing is cleared between the cases, so this one check covers all the runs.
  EXPECT_TRUE(requests("POST").empty());
}

TEST_F(PellamContainers, UpdateShowsTheRawAnswerWhenItLacksTheNewImage) {
  seedShop();
  // The answer has no image URL to show, so the command prints the body itself, indented. Even the
  // 400 leaves the exit status at 0.
  sim.InjectFault("POST", kUpdate + "c-1", 400, R"({"status":false,"msg":"bad image"})");
  auto r = kv.Run(updateArgs("shop", "1.0", "web", "api"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "✓ Update command sent. Raw server response:\n{\n  \"status\": false,\n  \"msg\": \"bad image\"\n}\n");
}

TEST_F(PellamContainers, UpdateShowsEscapeSequencesInItsAnswerAsText) {
  seedShop();
  sim.InjectFault("POST", kUpdate + "c-1", 200,
                  R"({"msg":"\u001b]0;owned\u0007\u001b[2Jdone\u007f","doc":{"imageUrl":"repo/app:1.1\u009b1m"}})");
  auto r = kv.Run(updateArgs("shop", "1.0", "web", "api"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "✓ ^[]0;owned^G^[[2Jdone^?\n  imageUrl: repo/app:1.1M-^[1m\n");
}

TEST_F(PellamContainers, UpdateRefusesMissingFlagsBeforeAnyRequest) {
  auto r = kv.Run({"pellam", "updateContainers", "--blueprintName", "shop", "--imageTag", "1.1"});
  EXPECT_EQ(r.status, 1);
  // The missing flags are gathered into one message instead of being reported one at a time.
  EXPECT_NE(r.err.find("Required flags \"blueprintVersion, deploymentName, containerName\" not set"), std::string::npos)
      << r.err;
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(PellamContainers, StartDeploymentSendsTheRecordInOrderWithEmptyLists) {
  seedShop();
  seed([](sim::DeployState& st) {
    // Both clusters share a name and differ by id; the body below has cl-2, so the last match
    // wins.
    st.clusters = {{"cl-1", "prod-eks", "", "eks", "server: x", "", "v1"}, {"cl-2", "prod-eks", "", "eks", "server: y", "", "v1"}};
  });
  auto r = kv.Run({"pellam", "startApplicationDeployment", "--blueprintName", "shop", "--blueprintVersion", "1.0",
                   "--deploymentName", "shop \"qa\"", "--clusterName", "prod-eks", "--environment", "qa",
                   "--clusterNamespace", "shop-ns", "--ingressName", "nginx"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  auto posts = requests("POST", "/api/pellam-service/startApplicationDeployment");
  ASSERT_EQ(posts.size(), 1u);
  // The namespace goes out twice, inside blueprintUpdates and at the top level. The quotes in the
  // deployment name must arrive escaped.
  EXPECT_EQ(posts[0].body,
            R"({"bluePrintId":"v-2b","clusterId":"cl-2","environment":"qa","blueprintUpdates":{"k8sdeployments":[],)"
            R"("nameSpace":"shop-ns","restartdeployments":[],"ingressClassName":"nginx"},"applicationId":"app-2",)"
            R"("blueprintname":"shop","blueprintversion":"1.0","byocclustername":"prod-eks","appname":"shop",)"
            R"("nameSpace":"shop-ns","name":"shop \"qa\"","isNewNameSpaceCreated":false})");
  // Only the start and the final newline are compared, which leaves the rest of the answer free to
  // vary.
  EXPECT_EQ(r.err.rfind("{\n  \"status\": true,\n  \"msg\": \"Deployment started\"", 0), 0u) << r.err;
  EXPECT_EQ(r.err.back(), '\n');

  // A cluster name that no cluster has goes as an empty id; the service answers.
  auto none = kv.Run({"pellam", "startApplicationDeployment", "--blueprintName", "shop", "--blueprintVersion", "1.0",
                      "--deploymentName", "w", "--clusterName", "nowhere"});
  auto body = nlohmann::json::parse(requests("POST").back().body);
  EXPECT_EQ(body["clusterId"], "");
  EXPECT_EQ(body["bluePrintId"], "v-2b");
  EXPECT_EQ(none.err, "{\n  \"status\": false,\n  \"msg\": \"Cluster not found\"\n}\n");
}

TEST_F(PellamContainers, DeleteWorkloadRemovesEveryWorkloadOfTheEnvironmentInListOrder) {
  seedShop();
  seed([](sim::DeployState& st) {
    // With app-2 and qa asked for, w-1, w-3 and w-5 match; w-2 has another environment and w-4
    // another application. The blueprint version plays no part, since w-5 is on v-2a.
    st.workloads = {{"w-1", "a", "app-2", "v-2b", "", "qa", "", "success"},
                    {"w-2", "b", "app-2", "v-2b", "", "prod", "", "success"},
                    {"w-3", "c", "app-2", "v-2b", "", "qa", "", "deleted"},
                    {"w-4", "d", "app-1", "v-1a", "", "qa", "", "failed"},
                    {"w-5", "e", "app-2", "v-2a", "", "qa", "", "pending"}};
  });
  auto r = kv.Run({"pellam", "deleteWorkload", "--blueprintName", "shop", "--environment", "qa"});
  EXPECT_EQ(r.status, 0);
  auto list = requests("GET", "/api/pellam-service/app/deployment/listByApp/");
  ASSERT_EQ(list.size(), 1u);
  // The query asks for deleted workloads as well, which is why w-3 comes back and is deleted
  // again.
  EXPECT_EQ(list[0].target,
            "/api/pellam-service/app/deployment/listByApp/app-2?status=success,failed,inprogress,pending,deleted");
  // The deletion is a GET, so filtering by POST would find nothing here.
  auto deletes = requests("GET", "/api/pellam-service/forceDeleteDeploymentObject/");
  ASSERT_EQ(deletes.size(), 3u);
  EXPECT_EQ(deletes[0].path, "/api/pellam-service/forceDeleteDeploymentObject/w-1/true");
  EXPECT_EQ(deletes[1].path, "/api/pellam-service/forceDeleteDeploymentObject/w-3/true");
  EXPECT_EQ(deletes[2].path, "/api/pellam-service/forceDeleteDeploymentObject/w-5/true");
  const std::string answer = "{\n  \"status\": true,\n  \"msg\": \"Workload deleted successfully\"\n}";
  // The answers are printed back to back, with no newline between or after them.
  EXPECT_EQ(r.out, answer + answer + answer);

  sim.ClearRequests();
  // The environment is matched by exact case; without a match the command prints nothing at all.
  auto none = kv.Run({"pellam", "deleteWorkload", "--blueprintName", "shop", "--environment", "QA"});
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "");
  EXPECT_TRUE(requests("GET", "/api/pellam-service/forceDeleteDeploymentObject/").empty());
}

TEST_F(PellamContainers, WithoutASessionTheLookupEndsWithNotLoggedIn) {
  // A second Kvctl starts without the session that the fixture's kv has, so the run ends before
  // the simulator sees a request.
  harness::Kvctl fresh;
  auto r = fresh.Run({"pellam", "deleteWorkload", "--blueprintName", "shop", "--environment", "qa"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: Not Logged in open "), std::string::npos) << r.err;
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
