// `discover check ...` and `discover start-discover ...`. Nodes under test
// come first in their project so the polling decides on its first record.
#include "cli/discover_fixture.hpp"

namespace {

using discover_test::Discover;
using discover_test::kNodes;

// This is both the endpoint that starts discovery and the prefix of its check endpoints, such as
// "/common/checkConnection". requests("POST", kLinux) therefore returns checks and discovery
// starts together in sending order, and the tests tell them apart by count, by index or by
// comparing the whole path.
const std::string kLinux = "/api/discover-service-linux/discover";
const std::string kWindows = "/api/discover-service-windows/discover";

// The command turns the alias into a node id and picks the service from the node's OS. "Linux" is
// seeded with a capital on purpose: the choice of check service ignores case, unlike the later
// start of discovery.
TEST_F(Discover, CheckOneNodePicksTheServiceOfItsOs) {
  std::string lin = seedNode("P", "web", "Linux");
  std::string win = seedNode("P", "dc", "windows");
  auto r = kv.Run({"discover", "check", "connection", "--project", "P", "--node", "web"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\n  \"status\": true,\n  \"message\": \"Connection check started\"\n}");
  auto p = kv.Run({"discover", "check", "prerequisites", "--project", "P", "--node", "dc"});
  EXPECT_EQ(p.out, "{\n  \"status\": true,\n  \"message\": \"Prerequisites check started\"\n}");
  auto linuxPosts = requests("POST", kLinux);
  auto windowsPosts = requests("POST", kWindows);
  // ASSERT stops the test here when the count is wrong, since indexing an empty vector below would
  // be undefined behaviour.
  ASSERT_EQ(linuxPosts.size(), 1u);
  ASSERT_EQ(windowsPosts.size(), 1u);
  EXPECT_EQ(linuxPosts[0].path, kLinux + "/common/checkConnection");
  EXPECT_EQ(linuxPosts[0].body, R"({"nodeIds":[")" + lin + R"("]})");
  EXPECT_EQ(windowsPosts[0].path, kWindows + "/common/preRequisiteCheck");
  EXPECT_EQ(windowsPosts[0].body, R"({"nodeIds":[")" + win + R"("]})");
  EXPECT_EQ(node(lin).connectionCheckStatus, "success");

  auto missing = kv.Run({"discover", "check", "connection", "--project", "P", "--node", "nope"});
  EXPECT_EQ(missing.out, "✗ Error: Node with alias 'nope' not found in project 'P'.\n");
}

// Without --node, the check runs for each node of the project in seeding order, under a heading
// with its alias.
TEST_F(Discover, CheckEveryNodeOfAProject) {
  seedNode("P", "web");
  seedNode("P", "db");
  auto r = kv.Run({"discover", "check", "prerequisites", "--project", "P"});
  std::string reply = "{\n  \"status\": true,\n  \"message\": \"Prerequisites check started\"\n}";
  // A reply has no newline at its end. The "\n" in front of each "[alias]" heading closes the
  // previous output, and for the first node it makes the blank line after the opening sentence.
  EXPECT_EQ(r.out, "Checking prerequisites for all nodes in project 'P'...\n\n[web]\n" + reply + "\n[db]\n" + reply);

  seedProject("empty");
  auto empty = kv.Run({"discover", "check", "connection", "--project", "empty"});
  // With no nodes there is no heading either, so the output ends after one newline and the status
  // of a check is not mentioned.
  EXPECT_EQ(empty.out, "Checking connection for all nodes in project 'empty'...\n");

  auto usage = kv.Run({"discover", "check", "connection", "--node", "web"});
  EXPECT_EQ(usage.out, "Invalid usage. Please supply a valid project name\n");
}

// "solaris" is a valid inventory value but has no check service, so the command must stop before
// posting. The three runs share one request log, which is examined once at the end.
TEST_F(Discover, AnOsWithoutACheckServiceSendsNothing) {
  seedNode("P", "box", "solaris");
  auto r = kv.Run({"discover", "check", "connection", "--project", "P", "--node", "box"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "✗ Unsupported OS type 'solaris': checks exist for linux and windows nodes only.\n");
  // A check that could not be asked is a reported failure.
  auto strict = kv.Run({"discover", "check", "connection", "--project", "P"}, {{"KV_STRICT", "true"}});
  // With KV_STRICT the unsupported node turns into exit status 1. The single-node run above,
  // without it, prints the same complaint and exits with 0.
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, "Checking connection for all nodes in project 'P'...\n\n[box]\n"
                        "✗ Unsupported OS type 'solaris': checks exist for linux and windows nodes only.\n");
  auto d = kv.Run({"discover", "start-discover", "node", "--project", "P", "--node", "box"});
  // Here the unsupported OS counts as a failed connection check: the reason is printed first, then
  // the line naming the node, and the prerequisites check is not tried.
  EXPECT_EQ(d.out,
            "Starting discovery for box\n"
            "✗ Unsupported OS type 'solaris': checks exist for linux and windows nodes only.\n"
            "Connection check failed for box\n");
  // The prefix stops before the OS name, so it matches the Linux and the Windows service alike.
  EXPECT_TRUE(requests("POST", "/api/discover-service-").empty());
}

// One listing finds the node id. Each check is then posted and followed by a listing that reads
// its result, and discovery is posted only after both have succeeded.
TEST_F(Discover, DiscoverANodeRunsChecksThenDiscovery) {
  std::string web = seedNode("P", "web");
  seedNode("P", "db");
  auto r = kv.Run({"discover", "start-discover", "node", "--project", "P", "--node", "web"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Starting discovery for web\n{\n  \"status\": true,\n  \"message\": \"Discovery started for 1 node(s)\"\n}");
  EXPECT_EQ(trail(), (std::vector<std::string>{
                         "GET " + kNodes + "P/hosts",
                         "POST " + kLinux + "/common/checkConnection",
                         "GET " + kNodes + "P/hosts",
                         "POST " + kLinux + "/common/preRequisiteCheck",
                         "GET " + kNodes + "P/hosts",
                         "POST " + kLinux,
                     }));
  // All three posts match kLinux, so back() selects the discovery start. Its body holds the id of
  // web alone, which shows that db was left out although it is in the same project.
  EXPECT_EQ(requests("POST", kLinux).back().body, R"({"nodes":[")" + web + R"("],"forcePhase1Discovery":false})");
  EXPECT_EQ(node(web).status, "completed");
}

TEST_F(Discover, UndecidedWaitsGiveUpAfterTwentyListingsAndGoOn) {
  std::string web = seedNode("P", "web");
  // The node is found once; then every listing is empty, so no pass decides
  // (nor pauses) and each wait gives up after its twentieth listing.
  sim.InjectFault("GET", kNodes + "P/hosts", 200,
                  R"({"status":true,"data":[{"_id":")" + web + R"(","alias":"web","osType":"linux"}]})", 1);
  // The count is 40 because there are two waits of 20 listings. With the one answer injected
  // above, 41 listings are answered by faults, and the whole trail has 1 + 1 + 20 + 1 + 20 + 1 =
  // 44 requests.
  sim.InjectFault("GET", kNodes + "P/hosts", 200, R"({"status":true,"data":[]})", 40);
  auto r = kv.Run({"discover", "start-discover", "node", "--project", "P", "--node", "web"});
  EXPECT_EQ(r.status, 0);
  // The output is the same as for a run whose checks succeeded: a wait that gives up is not
  // reported and does not stop the sequence.
  EXPECT_EQ(r.out, "Starting discovery for web\n{\n  \"status\": true,\n  \"message\": \"Discovery started for 1 node(s)\"\n}");
  std::vector<std::string> want = {"GET " + kNodes + "P/hosts", "POST " + kLinux + "/common/checkConnection"};
  want.insert(want.end(), 20, "GET " + kNodes + "P/hosts");
  want.push_back("POST " + kLinux + "/common/preRequisiteCheck");
  want.insert(want.end(), 20, "GET " + kNodes + "P/hosts");
  want.push_back("POST " + kLinux);
  EXPECT_EQ(trail(), want);
}

// The project form prints its own opening line and then runs the same sequence as the node form,
// here against the Windows service.
TEST_F(Discover, DiscoverAWindowsProject) {
  std::string dc = seedNode("W", "dc", "windows");
  auto r = kv.Run({"discover", "start-discover", "project", "--project", "W"});
  EXPECT_EQ(r.out,
            "Starting discovery for project W, This process might take time\nStarting discovery for dc\n"
            "{\n  \"status\": true,\n  \"message\": \"Discovery started for 1 node(s)\"\n}");
  // Equality with the bare path matters, because the check posts share this prefix and a run that
  // stopped after a check would also leave a last request.
  EXPECT_EQ(requests("POST", kWindows).back().path, kWindows);
  EXPECT_EQ(node(dc).status, "completed");
}

// The appliance accepts the check request, and the failure shows up only in the node's polled
// status. That case ends the run without a message, whereas a refused request prints "Connection
// check failed".
TEST_F(Discover, AFailedCheckEndsTheSequenceSilently) {
  std::string web = seedNode("P", "web", "linux", "10.9.9.9");
  unreachable("10.9.9.9");
  auto r = kv.Run({"discover", "start-discover", "node", "--project", "P", "--node", "web"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Starting discovery for web\n");
  EXPECT_EQ(requests("POST", kLinux).size(), 1u);  // the connection check only
  EXPECT_EQ(node(web).connectionCheckStatus, "failed");
}

// Covers check requests that the appliance turns down at once. The node's sequence stops there,
// the line names the check and the node, and other nodes still get their turn.
TEST_F(Discover, RefusedChecksNameTheNode) {
  seedNode("P", "web");
  sim.InjectFault("POST", kLinux + "/common/preRequisiteCheck", 500, R"({"status":false,"message":"busy"})", 1);
  auto pre = kv.Run({"discover", "start-discover", "node", "--project", "P", "--node", "web"});
  EXPECT_EQ(pre.out, "Starting discovery for web\nPre-Requisites check failed for web\n");
  EXPECT_TRUE(requests("POST", kLinux).back().path.ends_with("preRequisiteCheck"));

  // Both nodes of an alias run, one after the other; a reply that is not
  // JSON counts as a refusal.
  seedNode("P", "web");
  // Two faults are needed, one for each node called web. Each node stops at its refused connection
  // check.
  sim.InjectFault("POST", kLinux + "/common/checkConnection", 502, "<html>bad gateway</html>", 2);
  auto both = kv.Run({"discover", "start-discover", "node", "--project", "P", "--node", "web"});
  EXPECT_EQ(both.out,
            "Starting discovery for web\nConnection check failed for web\n"
            "Starting discovery for web\nConnection check failed for web\n");

  sim.InjectFault("POST", kLinux + "/common/checkConnection", 500, R"({"status":false})", 2);
  auto wave = kv.Run({"discover", "start-discover", "project", "--project", "P"});
  // The project form puts a blank line between nodes, which the node form above does not.
  EXPECT_EQ(wave.out,
            "Starting discovery for project P, This process might take time\n"
            "Starting discovery for web\nConnection check failed for web\n"
            "\nStarting discovery for web\nConnection check failed for web\n");
}

// Both checks accept "Linux", but the last step compares the OS exactly. The node passes its
// checks and then gets the message about the correct OS.
TEST_F(Discover, OnlyExactlyLowerCaseOsStartsDiscovery) {
  std::string web = seedNode("P", "web", "Linux");
  auto r = kv.Run({"discover", "start-discover", "node", "--project", "P", "--node", "web"});
  EXPECT_EQ(r.out, "Starting discovery for web\nProvide correct os - Either linux or windows.\n");
  auto posts = requests("POST", kLinux);
  ASSERT_EQ(posts.size(), 2u);  // both checks went to the Linux service, no discovery
  EXPECT_TRUE(posts[1].path.ends_with("preRequisiteCheck"));
  // The status is still the one a new node has, so discovery was not started for it.
  EXPECT_EQ(node(web).status, "added");
}

TEST_F(Discover, StartDiscoverUsage) {
  // The vector type is spelled out because auto cannot deduce an element type from nested braces.
  // Leaving out either flag must give the same message.
  for (auto args : {std::vector<std::string>{"discover", "start-discover", "node", "--project", "P"},
                    std::vector<std::string>{"discover", "start-discover", "node", "--node", "web"}}) {
    auto r = kv.Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Invalid usage. Please supply valid node name and project name\n");
  }
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
