// `discover xray start|status|latestStatus|stop`.
#include "cli/discover_fixture.hpp"

namespace {

using discover_test::Discover;

const std::string kAttach = "/api/discover-service-linux/discover/phase2/attachProbes";
const std::string kDetach = "/api/discover-service-linux/discover/phase2/detachProbes";
// A node id and a process id follow, as in kXrayActions + web + "/90".
const std::string kXrayActions = "/api/discover-service-linux/kvtoolActions/";

// Adds processes chosen to make lookups ambiguous. On web, "java" runs twice and "nginx" once,
// while db has an nginx too, so a lookup has to respect the host as well as the name.
class Xray : public Discover {
 protected:
  void SetUp() override {
    // This override replaces the base SetUp, so without this call the appliance would not be
    // started and kvctl would have no session.
    Discover::SetUp();
    web = seedNode("P", "web");
    db = seedNode("P", "db");
    // This is the one process whose pid (100) and old pid (90) differ, which lets a test see which
    // of them a request used.
    java1 = seedProcess(web, "java", 100, 90);
    java2 = seedProcess(web, "java", 200, 200);
    nginx = seedProcess(web, "nginx", 300, 300);
    seedProcess(db, "nginx", 400, 400);
  }
  // Puts "--project P" in front of the given flags. A test that needs another project calls kv.Run
  // itself.
  harness::RunResult xray(const std::string& command, std::vector<std::string> flags) {
    std::vector<std::string> args = {"discover", "xray", command, "--project", "P"};
    args.insert(args.end(), flags.begin(), flags.end());
    return kv.Run(args);
  }
  void seedAction(const std::string& processId, const std::string& status, const std::string& message,
                  const std::string& createdAt) {
    std::lock_guard<std::mutex> lock(sim.mutex());
    auto& st = sim.State<sim::InventoryState>();
    // Each action is stored for web with pid 100, which matches java1. The values are positional
    // and must follow the order of the struct's members.
    st.actions.push_back({sim.NewId(), web, processId, 100, "attach", status, message, createdAt});
  }
  std::string web, db, java1, java2, nginx;
};

TEST_F(Xray, StartAttachesTheOneMatchingProcess) {
  auto r = xray("start", {"--hostName", "web", "--processName", "nginx"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  // The appliance's answer is printed to stderr, and stdout stays empty when the process is found.
  EXPECT_EQ(r.err, "{\n  \"status\": true,\n  \"message\": \"attach requested for 1 process(es)\"\n}\n");
  auto posts = requests("POST", kAttach);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].body,
            R"({"processes":[{"nodeId":")" + web + R"(","pid":300,"name":"nginx","processId":")" + nginx + R"("}]})");
}

// Two processes match, so the command picks neither. It lists them, asks for a PID, and still
// sends a request that names just the node.
TEST_F(Xray, SameNamedProcessesAreListedAndOnlyTheNodeIsSent) {
  auto r = xray("start", {"--hostName", "web", "--processName", "java"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Entry  Name  PID  Project  Host\n"
            "-----  ----  ---  -------  ----\n"
            "1      java  100  P        web\n"
            "2      java  200  P        web\n"
            "Multiple processes with same name found, Provide PID to locate specific process\n");
  // at(0) throws if no request was recorded, so the test fails cleanly where [0] would read past
  // the end.
  EXPECT_EQ(requests("POST", kAttach).at(0).body, R"({"processes":[{"nodeId":")" + web + R"("}]})");
  // The stand-in refuses a probe without a process, and that answer is shown.
  EXPECT_NE(r.err.find("\"message\": \"processes[0].processId is required\""), std::string::npos) << r.err;
}

// The flags contradict each other: pid 200 belongs to a java process, not to nginx. The body shows
// that the pid wins, with java's name and id. Detaching uses "nodes" as its list and adds
// "testExecuted".
TEST_F(Xray, StopByPidIgnoresTheNameAndMarksTheTest) {
  auto r = xray("stop", {"--hostName", "web", "--processName", "nginx", "--pid", "200"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "{\n  \"status\": true,\n  \"message\": \"detach requested for 1 process(es)\"\n}\n");
  EXPECT_EQ(requests("POST", kDetach).at(0).body,
            R"({"nodes":[{"nodeId":")" + web + R"(","pid":200,"name":"java","processId":")" + java2 +
                R"(","testExecuted":true}]})");
}

TEST_F(Xray, StatusReadsTheLogByTheOldPid) {
  seedAction(java1, "failed", "Probe attach timed out", "2024-01-31T09:05:07+05:30");
  // The entries are seeded oldest first and printed in reverse. Times keep the clock of their own
  // offset, so 09:05:07+05:30 is not turned into 03:35:07, and the half second is dropped.
  seedAction(java1, "success", "Probe attached", "2024-01-31T23:59:58.5Z");
  auto r = xray("status", {"--hostName", "web", "--pid", "100"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Entry   Status    Created    Message\n"
            "-----   ---       ------     -------\n"
            "1       success   23:59:58   Probe attached\n"
            "2       failed    09:05:07   Probe attach timed out\n");
  // The command is given pid 100, but the path ends in 90, the old pid.
  EXPECT_EQ(requests("GET", kXrayActions).at(0).path, kXrayActions + web + "/90");

  auto latest = xray("latestStatus", {"--hostName", "web", "--pid", "100"});
  // The latest status is the first row of the full listing, without the headings.
  EXPECT_EQ(latest.out, "1   success   23:59:58   Probe attached\n");
  // An empty log has no latest entry.
  auto none = xray("latestStatus", {"--hostName", "web", "--processName", "nginx"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
}

// Host names are compared with case, so "WEB" does not find web. The request goes out anyway, with
// the unknown fields left out.
TEST_F(Xray, UnknownHostsStillSendTheRequest) {
  auto r = xray("start", {"--hostName", "WEB", "--processName", "java"});
  EXPECT_EQ(r.out, "No host found!\n");
  EXPECT_EQ(requests("POST", kAttach).at(0).body, R"({"processes":[{}]})");

  auto status = xray("status", {"--hostName", "nope", "--processName", "java"});
  EXPECT_EQ(status.out, "No host found!\nEntry   Status   Created   Message\n-----   ---      ------    -------\n");
  // With no host found, the node id is empty and the pid is 0, which leaves two slashes in a row
  // before the "0".
  EXPECT_EQ(requests("GET", kXrayActions).at(0).target, kXrayActions + "/0");

  seedProject("bare");
  auto bare = kv.Run({"discover", "xray", "stop", "--project", "bare", "--hostName", "web"});
  // A project without nodes prints both messages: first that it has no hosts, then that the host
  // was not found.
  EXPECT_EQ(bare.out, "No hosts found!\nNo host found!\n");
  EXPECT_EQ(requests("POST", kDetach).at(0).body, R"({"nodes":[{"testExecuted":true}]})");
}

TEST_F(Xray, NeedsASession) {
  std::filesystem::remove(kv.home() + "/.korvel/config.json");
  auto r = xray("status", {"--hostName", "web"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The xray commands word this error differently from the listings, so the two texts are tested
  // separately.
  EXPECT_NE(r.err.find("ERROR: Error while loging config, make sure to login. open "), std::string::npos) << r.err;
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
