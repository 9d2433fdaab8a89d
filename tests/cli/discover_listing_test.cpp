// `discover get nodes` and `discover get projects`.
#include "cli/discover_fixture.hpp"

namespace {

using discover_test::Discover;
using discover_test::kNodes;

// One node has a start time with its own offset, the other has none. The first must keep its clock
// time and offset although TZ is UTC.
TEST_F(Discover, NodeTableShowsStartTimesInTheZoneSent) {
  sim::InventoryNode a;
  a.project = "my proj";
  a.alias = "web";
  a.host = "10.0.0.1";
  a.osType = "linux";
  a.connectionCheckStatus = "success";
  a.prerequisitesCheckStatus = "failed";
  a.status = "completed";
  a.discoveryStartTime = "2024-01-31T09:05:07.5+05:30";
  seedNode(a);
  seedNode("my proj", "db", "windows", "10.0.0.2");

  auto r = kv.Run({"discover", "get", "nodes", "--project", "my proj"});
  EXPECT_EQ(r.status, 0);
  // The caption goes to stderr, so stdout holds nothing but the table.
  EXPECT_EQ(r.err, "Following is the status of nodes\n");
  // The first start time, "2024-01-31 09:05:07.5 +0530 +0530", is 33 characters long and is
  // wrapped at a blank, which puts the second "+0530" on a row of its own. The missing time prints
  // as the 29-character zero time and stays on one row.
  EXPECT_EQ(r.out,
            "+-------+----------+------------+---------------+-----------+-------------------------------+\n"
            "| ALIAS |   HOST   | CONNECTION | PREREQUISITES |  STATUS   |          START TIME           |\n"
            "+-------+----------+------------+---------------+-----------+-------------------------------+\n"
            "| web   | 10.0.0.1 | success    | failed        | completed | 2024-01-31 09:05:07.5 +0530   |\n"
            "|       |          |            |               |           | +0530                         |\n"
            "| db    | 10.0.0.2 | pending    | pending       | added     | 0001-01-01 00:00:00 +0000 UTC |\n"
            "+-------+----------+------------+---------------+-----------+-------------------------------+\n");
  // The blank reaches the appliance escaped, inside the one path segment.
  auto got = requests("GET", kNodes);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, kNodes + "my%20proj/hosts");

  // Only lower-case "json" selects JSON.
  auto upper = kv.Run({"discover", "get", "nodes", "--project", "my proj", "--output", "JSON"});
  EXPECT_EQ(upper.out, r.out);
}

// The output is compared as text, not parsed, because parsing would hide a change in member order
// or indentation.
TEST_F(Discover, NodeJsonKeepsMemberOrderAndWritesZeroTimes) {
  sim::InventoryNode a;
  a.project = "p";
  a.alias = "web";
  a.host = "h1";
  a.osType = "linux";
  a.connectionType = "ssh";
  a.port = 22;
  a.username = "root";
  a.vaultId = "v1";
  a.createdBy = "me";
  // The fraction ".000" disappears in the output: "09:05:07.000Z" becomes "09:05:07Z". The two
  // check times are not set and come out as year 1.
  a.discoveryStartTime = "2024-01-31T09:05:07.000Z";
  std::string id = seedNode(a);

  auto r = kv.Run({"discover", "get", "nodes", "--project", "p", "--output", "json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The id is spliced in because the appliance makes it at seeding time. It appears twice, as
  // "_id" and as "id".
  EXPECT_EQ(r.out,
            "[\n  {\n"
            "    \"classification\": {\n      \"value\": \"unclassified\"\n    },\n"
            "    \"port\": 22,\n    \"osType\": \"linux\",\n    \"connectionType\": \"ssh\",\n"
            "    \"status\": \"added\",\n    \"winrmSchemeIsSecure\": false,\n"
            "    \"connectionCheckStatus\": \"pending\",\n    \"prerequisitesCheckStatus\": \"pending\",\n"
            "    \"_id\": \"" + id + "\",\n    \"alias\": \"web\",\n    \"host\": \"h1\",\n"
            "    \"username\": \"root\",\n    \"vaultId\": \"v1\",\n    \"createdBy\": \"me\",\n"
            "    \"actionId\": \"\",\n    \"connectionCheckTime\": \"0001-01-01T00:00:00Z\",\n"
            "    \"prerequisitesCheckTime\": \"0001-01-01T00:00:00Z\",\n"
            "    \"discoveryStartTime\": \"2024-01-31T09:05:07Z\",\n    \"id\": \"" + id + "\"\n"
            "  }\n]");
}

TEST_F(Discover, NodeListingEdges) {
  // No project: a hint and no request.
  auto hint = kv.Run({"discover", "get", "nodes"});
  // The hint goes to stdout, while the not-found message for an unknown project goes to stderr.
  EXPECT_EQ(hint.out, "Please provide a project name. Usage: kvctl discover get nodes --project=<project-name>\n");
  EXPECT_TRUE(requests("GET", kNodes).empty());

  // Unknown project: the appliance answers status false.
  auto missing = kv.Run({"discover", "get", "nodes", "--project", "nope"});
  // An unknown project is not an error for the exit status, so callers have to look at the output.
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "No nodes found in project nope\n");

  // A name cannot step out of its path segment or add a query.
  kv.Run({"discover", "get", "nodes", "--project", "../waves?x=1#y"});
  // The slash becomes %2F, the question mark %3F and the hash %23. The dots stay, but without a
  // bare slash after them they form no step to the parent path. back() is needed because the
  // lookup of "nope" is in the log too.
  EXPECT_EQ(requests("GET", kNodes).back().target, kNodes + "..%2Fwaves%3Fx=1%23y/hosts");

  // A project without nodes: header only, [] in JSON, null when no list came at all.
  seedProject("empty");
  auto table = kv.Run({"discover", "get", "nodes", "--project", "empty"});
  EXPECT_EQ(table.err, "Following is the status of nodes\n");
  // With no rows, the headings alone set the column widths.
  EXPECT_EQ(table.out,
            "+-------+------+------------+---------------+--------+------------+\n"
            "| ALIAS | HOST | CONNECTION | PREREQUISITES | STATUS | START TIME |\n"
            "+-------+------+------------+---------------+--------+------------+\n"
            "+-------+------+------------+---------------+--------+------------+\n");
  EXPECT_EQ(kv.Run({"discover", "get", "nodes", "--project", "empty", "--output", "json"}).out, "[]");
  // The answer has status true but no "data" member, which JSON output shows as null where an
  // empty list gives []. The fault is used up by one request, so the next case injects its own.
  sim.InjectFault("GET", kNodes + "empty/hosts", 200, R"({"status":true})", 1);
  EXPECT_EQ(kv.Run({"discover", "get", "nodes", "--project", "empty", "--output", "json"}).out, "null");

  // Not JSON at all counts as not found.
  sim.InjectFault("GET", kNodes + "empty/hosts", 502, "<html>bad gateway</html>", 1);
  EXPECT_EQ(kv.Run({"discover", "get", "nodes", "--project", "empty"}).err, "No nodes found in project empty\n");
}

// Mixes operating systems in alpha so that the total and the two counts differ: 3 nodes, 2 on
// Linux and 1 on Windows. Project beta shows that a project without nodes is still listed, with
// zeros.
TEST_F(Discover, ProjectListing) {
  seedNode("alpha", "a1", "linux");
  seedNode("alpha", "a2", "windows");
  seedNode("alpha", "a3", "linux");
  seedProject("beta");

  auto table = kv.Run({"discover", "get", "projects"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.err, "Following is the status of projects\n");
  EXPECT_EQ(table.out,
            "+---------+------------+-------------+---------------+\n"
            "| PROJECT | NODE-COUNT | LINUX-COUNT | WINDOWS-COUNT |\n"
            "+---------+------------+-------------+---------------+\n"
            "| alpha   |          3 |           2 |             1 |\n"
            "| beta    |          0 |           0 |             0 |\n"
            "+---------+------------+-------------+---------------+\n");

  auto json = kv.Run({"discover", "get", "projects", "--output", "json"});
  EXPECT_EQ(json.err, "");
  // Parsing both sides compares the values without regard to member order or white space.
  EXPECT_EQ(nlohmann::json::parse(json.out),
            nlohmann::json::parse(R"([{"name":"alpha","nodeCount":3,"hostCount":{"linux":2,"windows":1}},)"
                                  R"({"name":"beta","nodeCount":0,"hostCount":{"linux":0,"windows":0}}])"));
  // These 32 characters run up to the opening quote of the second member. They pin what the parsed
  // comparison cannot see: the indentation, and "name" coming first.
  EXPECT_EQ(json.out.substr(0, 32), "[\n  {\n    \"name\": \"alpha\",\n    \"");

  // The project list is read from "waves" below the nodes path. The appliance's own message, "db
  // down", is not passed on, and the exit status stays 0.
  sim.InjectFault("GET", kNodes + "waves", 500, R"({"status":false,"message":"db down"})", 1);
  auto down = kv.Run({"discover", "get", "projects"});
  EXPECT_EQ(down.status, 0);
  EXPECT_EQ(down.out, "");
  EXPECT_EQ(down.err, "Projects not found\n");
}

TEST_F(Discover, ListingsNeedASession) {
  // SetUp has already logged kvctl in, so its session file is removed before the commands run.
  std::filesystem::remove(kv.home() + "/.korvel/config.json");
  for (auto args : {std::vector<std::string>{"discover", "get", "projects"},
                    std::vector<std::string>{"discover", "get", "nodes", "--project", "p"}}) {
    auto r = kv.Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only this part of the message is compared, and the full stderr is printed if it is absent.
    EXPECT_NE(r.err.find("ERROR: Not Logged in open "), std::string::npos) << r.err;
  }
  // Checked after both commands: the missing session is noticed before anything is sent.
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
