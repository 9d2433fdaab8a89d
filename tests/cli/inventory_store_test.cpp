// The stand-in's inventory spoken to directly: the answer shapes other
// clients rely on, and the refusals of malformed requests.
#include "cli/discover_fixture.hpp"

namespace {

using discover_test::kNodes;
using nlohmann::json;

// Speaks plain HTTP to the simulated appliance without running kvctl, so status codes and bodies
// are checked just as they are sent.
class InventoryStore : public discover_test::Discover {
 protected:
  // Opens a new client per call and sends the session token. Anything but "POST" goes out as a
  // GET, and `body` is then ignored. Status 0 with a null value means no HTTP answer came at all;
  // a body that is not JSON gives a discarded value instead of an exception.
  std::pair<int, json> call(const std::string& method, const std::string& path, const std::string& body = "") {
    httplib::Client c(sim.BaseUrl());
    httplib::Headers h = {{"token", sim.Token()}};
    auto r = method == "POST" ? c.Post(path, h, body, "application/json") : c.Get(path, h);
    if (!r) return {0, json()};
    return {r->status, json::parse(r->body, nullptr, false)};
  }
};

using discover_test::kAdd;
// A node the inventory accepts as it stands. The refusal cases change one field in a copy, so the
// refusal can be put down to that field.
const std::string kGood =
    R"({"alias":"a","connectionType":"ssh","host":"h","osType":"linux","port":22,"username":"u","vaultId":"v","winrmSchemeIsSecure":false})";

TEST_F(InventoryStore, AddListAndDeleteShapes) {
  auto [added, reply] = call("POST", kAdd, R"({"applicationName":"smoke","nodes":[)" + kGood + "]}");
  EXPECT_EQ(added, 200);
  EXPECT_EQ(reply["status"], true);

  auto [wavesStatus, waves] = call("GET", kNodes + "waves");
  EXPECT_EQ(wavesStatus, 200);
  // The counts follow from the one node added: its osType is linux, so linux is 1 and windows 0.
  // Comparing parsed values leaves the order of keys free.
  EXPECT_EQ(waves, json::parse(R"({"status":true,"data":[{"name":"smoke","nodeCount":1,"hostCount":{"linux":1,"windows":0}}]})"));

  auto [hostsStatus, hosts] = call("GET", kNodes + "smoke/hosts");
  EXPECT_EQ(hostsStatus, 200);
  // Must be fatal: the next line takes element 0, which an empty list does not have.
  ASSERT_EQ(hosts["data"].size(), 1u);
  const json& n = hosts["data"][0];
  EXPECT_EQ(n["alias"], "a");
  EXPECT_EQ(n["host"], "h");
  EXPECT_EQ(n["vaultId"], "v");
  // The posted node has no such field; the appliance fills it in from the user of the session.
  EXPECT_EQ(n["createdBy"], sim.options().user);

  auto [deleted, answer] = call("POST", kNodes + n["_id"].get<std::string>() + "/delete");
  EXPECT_EQ(deleted, 200);
  EXPECT_EQ(answer["status"], true);
  // A second delete of the same id finds nothing. The project itself outlives its last node: it
  // lists an empty array, while a name never used gets 404.
  EXPECT_EQ(call("POST", kNodes + n["_id"].get<std::string>() + "/delete").first, 404);
  EXPECT_EQ(call("GET", kNodes + "smoke/hosts").second["data"], json::array());
  EXPECT_EQ(call("GET", kNodes + "nosuch/hosts").first, 404);
}

TEST_F(InventoryStore, RefusesMalformedRequests) {
  // Real ids of both systems are needed: the Windows one is sent to the Linux service, and the
  // Linux one gets past the id lookup to the later checks.
  std::string lin = seedNode("P", "web", "linux");
  std::string win = seedNode("P", "dc", "windows");
  json badNode = json::parse(kGood);
  // The right digits in the wrong type: a string where an integer is required.
  badNode["port"] = "22";
  json noVault = json::parse(kGood);
  noVault["vaultId"] = "";
  // Each row breaks one rule. A body that is not JSON gets the same message as one without an
  // applicationName, and a fault inside a list is named with its index, as in
  // `nodes[0].processId`.
  struct Case {
    std::string path, body;
    int status;
    std::string message;
  } cases[] = {
      {kAdd, "not json", 400, "applicationName is required"},
      {kAdd, R"({"applicationName":"P","nodes":[]})", 400, "nodes must be a non-empty list"},
      {kAdd, R"({"applicationName":"P","nodes":[)" + badNode.dump() + "]}", 400, "port must be an integer"},
      {kAdd, R"({"applicationName":"P","nodes":[)" + noVault.dump() + "]}", 400,
       "A vault is required for connection type ssh"},
      {"/api/discover-service-linux/discover/common/checkConnection", R"({"nodeIds":"x"})", 400,
       "nodeIds must be a non-empty list of node ids"},
      {"/api/discover-service-linux/discover/common/checkConnection", R"({"nodeIds":[")" + win + R"("]})", 400,
       "Node dc is not a linux node"},
      {"/api/discover-service-windows/discover/common/preRequisiteCheck", R"({"nodeIds":["nosuch"]})", 404,
       "Node nosuch not found"},
      {"/api/discover-service-linux/discover", R"({"nodes":[")" + lin + R"("]})", 400,
       "forcePhase1Discovery must be a boolean"},
      {"/api/discover-service-linux/discover", R"({"nodes":[")" + lin + R"("],"forcePhase1Discovery":false})", 409,
       "Prerequisites check has not passed for node web"},
      {"/api/discover-service-linux/discover/phase2/attachProbes", R"({"processes":[]})", 400,
       "processes must be a non-empty list"},
      {"/api/discover-service-linux/discover/phase2/detachProbes", R"({"nodes":[{"nodeId":")" + lin + R"("}]})", 400,
       "nodes[0].processId is required"},
  };
  for (const auto& c : cases) {
    auto [status, reply] = call("POST", c.path, c.body);
    EXPECT_EQ(status, c.status) << c.path << " " << c.body;
    EXPECT_EQ(reply["status"], false);
    // The text comes either inside an `error` object or at the top level, depending on the
    // service; reading both lets the table hold just the message.
    std::string message = reply.contains("error") ? reply["error"].value("message", "") : reply.value("message", "");
    EXPECT_EQ(message, c.message) << c.body;
  }
  // A letter, a sign, and a value of twenty nines, which is beyond the 64-bit range.
  for (const char* pid : {"x1", "-1", "99999999999999999999"}) {
    auto [status, reply] = call("GET", "/api/discover-service-linux/kvtoolActions/" + lin + "/" + pid);
    EXPECT_EQ(status, 400) << pid;
    EXPECT_EQ(reply.value("message", ""), "pid must be a number") << pid;
  }
  // The refused requests that named this node must not have moved it on from its initial state.
  EXPECT_EQ(node(lin).connectionCheckStatus, "pending");
}

TEST_F(InventoryStore, DiscoveryFindsProcessesOnLinuxNodes) {
  std::string lin = seedNode("P", "web", "linux");
  // The order matters: discovery answers 409 for a node whose prerequisites check has not passed.
  for (const char* step : {"common/checkConnection", "common/preRequisiteCheck"}) {
    EXPECT_EQ(call("POST", std::string("/api/discover-service-linux/discover/") + step,
                   R"({"nodeIds":[")" + lin + R"("]})").first, 200);
  }
  EXPECT_EQ(call("POST", "/api/discover-service-linux/discover",
                 R"({"nodes":[")" + lin + R"("],"forcePhase1Discovery":false})").first, 200);
  auto [status, processes] = call("GET", kNodes + "P/process?show=process&manual=true");
  EXPECT_EQ(status, 200);
  // Without this an empty list would pass the loop below unchecked.
  ASSERT_FALSE(processes["data"].empty());
  for (const auto& p : processes["data"]) EXPECT_EQ(p["nodeId"], lin);
}

}  // namespace
