// `pellam addBYOCCluster` (probe, then register) and `pellam deleteBYOCCluster`.
#include <nlohmann/json.hpp>

#include "cli/deploy_fixture.hpp"

namespace {

using deploytest::DeployTest;
using PellamBYOC = DeployTest;

// Runs the kvctl commands against the fixture's simulated appliance and judges them by exit
// status, by what they print and by the POST bodies the simulator recorded. Adding a cluster posts
// twice to one path: a probe with fixed values, then a registration that carries what the probe
// learned, so the number of posts shows how far a run got. Deleting first turns the cluster name
// into an id and then posts that id. State is seeded before a run and read afterwards.
const std::string kAddCluster = "/api/pellam-service/addBYOCCluster";
const std::string kKubeConfig = "apiVersion: v1\nclusters:\n- cluster:\n    server: https://10.0.0.5:6443\n";

TEST_F(PellamBYOC, AddProbesThenRegistersWithTheProbedVersion) {
  harness::WriteText(kv.home() + "/kube.yaml", kKubeConfig);
  auto r = kv.Run({"pellam", "addBYOCCluster", "--clusterName", "prod \"eu\"", "--clusterDescription", "Prod",
                   "--clusterType", "eks", "--clusterConfig", kv.home() + "/kube.yaml"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  auto posts = requests("POST", kAddCluster);
  ASSERT_EQ(posts.size(), 2u);
  // Turning the text into a JSON value lets dump() give it back quoted and with its newlines
  // escaped, ready to splice into the expected body.
  nlohmann::json kube = kKubeConfig;
  // The probe carries none of the user's values but the kubeconfig: its type is gke although the
  // flag said eks. Comparing the raw text also pins the key order.
  EXPECT_EQ(posts[0].body, R"({"cluster":{"name":"from-kvctl","description":"from kvctl","type":"gke","kubeConfig":)" +
                               kube.dump() + R"(,"createdBy":"kvctl","status":"invalid","clusterConfig":"","k8sVersion":""}})");
  // ordered_json keeps the keys as they were sent; plain nlohmann::json would sort them and the
  // order check below would mean nothing.
  auto reg = nlohmann::ordered_json::parse(posts[1].body);
  std::vector<std::string> keys;
  for (auto it = reg["cluster"].begin(); it != reg["cluster"].end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "description", "type", "kubeConfig", "createdBy", "status",
                                            "clusterConfig", "k8sVersion"}));
  EXPECT_EQ(reg["cluster"]["name"], "prod \"eu\"");
  EXPECT_EQ(reg["cluster"]["type"], "eks");
  EXPECT_EQ(reg["cluster"]["status"], "valid");
  EXPECT_EQ(reg["cluster"]["kubeConfig"], kKubeConfig);
  EXPECT_EQ(reg["cluster"]["k8sVersion"], "v1.29.4");
  EXPECT_FALSE(reg["cluster"]["clusterConfig"].get<std::string>().empty());
  EXPECT_EQ(r.err.rfind("{\n  \"status\": true,\n  \"msg\": \"Cluster added successfully\"", 0), 0u) << r.err;
  std::lock_guard<std::mutex> lock(sim.mutex());
  auto& clusters = sim.State<sim::DeployState>().clusters;
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0].clusterConfig, reg["cluster"]["clusterConfig"]);
}

TEST_F(PellamBYOC, AnUnreachableOrMissingConfigRegistersNothingAndSaysNothing) {
  harness::WriteText(kv.home() + "/kube.yaml", kKubeConfig);
  seed([](sim::DeployState& st) { st.unreachableServers = {"10.0.0.5"}; });
  // The first config can be read but names a seeded unreachable server; the second has no file and
  // so probes with an empty kubeConfig. Both stop after one post.
  for (std::string config : {kv.home() + "/kube.yaml", kv.home() + "/missing.yaml"}) {
    // Without this the second pass would count the first pass's probe too.
    sim.ClearRequests();
    auto r = kv.Run({"pellam", "addBYOCCluster", "--clusterName", "c", "--clusterConfig", config});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    auto posts = requests("POST", kAddCluster);
    ASSERT_EQ(posts.size(), 1u) << config;
    EXPECT_EQ(nlohmann::json::parse(posts[0].body)["cluster"]["kubeConfig"],
              config.ends_with("missing.yaml") ? "" : kKubeConfig);
  }
}

TEST_F(PellamBYOC, ADescriptionThatIsNotBase64IsReportedAndRegistrationGoesOn) {
  harness::WriteText(kv.home() + "/kube.yaml", kKubeConfig);
  // Four valid base64 characters come before the '*', so the error names byte 4, counted from
  // zero.
  sim.InjectFault("POST", kAddCluster, 200, R"({"status":true,"clusterStatus":"reachable","clusterDetails":"eyJr*"})", 1);
  auto r = kv.Run({"pellam", "addBYOCCluster", "--clusterName", "c", "--clusterConfig", kv.home() + "/kube.yaml"});
  EXPECT_EQ(r.err.rfind("Error in jsonPayload:  illegal base64 data at input byte 4\n", 0), 0u) << r.err;
  auto posts = requests("POST", kAddCluster);
  ASSERT_EQ(posts.size(), 2u);
  auto reg = nlohmann::json::parse(posts[1].body);
  // The text that failed to decode is registered as it came, while the version that would be read
  // from it stays empty.
  EXPECT_EQ(reg["cluster"]["clusterConfig"], "eyJr*");
  EXPECT_EQ(reg["cluster"]["k8sVersion"], "");
}

TEST_F(PellamBYOC, DeleteUsesTheLastClusterOfTheNameAndSendsEvenWhenNoneMatches) {
  seed([](sim::DeployState& st) {
    st.clusters = {{"cl-1", "dev", "", "eks", "", "", ""}, {"cl-2", "other", "", "eks", "", "", ""},
                   {"cl-3", "dev", "", "eks", "", "", ""}};
  });
  auto r = kv.Run({"pellam", "deleteBYOCCluster", "--clusterName", "dev"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // One "Found" is printed per match, cl-1 and cl-3; the search does not stop early, so the later
  // id wins.
  EXPECT_EQ(r.err, "Found\nFound\npayload: {\"clusterId\":\"cl-3\"}\n"
                   "{\n  \"status\": true,\n  \"msg\": \"Cluster deleted successfully\"\n}\n");
  auto posts = requests("POST", "/api/pellam-service/deleteBYOCCluster");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body, R"({"clusterId":"cl-3"})");

  // Names match by exact case, so "Dev" finds nothing.
  auto none = kv.Run({"pellam", "deleteBYOCCluster", "--clusterName", "Dev"});
  EXPECT_EQ(none.err, "payload: {\"clusterId\":\"\"}\n{\n  \"status\": false,\n  \"msg\": \"Cluster not found\"\n}\n");
  EXPECT_EQ(requests("POST", "/api/pellam-service/deleteBYOCCluster").back().body, R"({"clusterId":""})");
}

}  // namespace
