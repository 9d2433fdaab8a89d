// `discover add project`, `discover add node` and `discover delete node`.
#include "cli/discover_fixture.hpp"

namespace {

using discover_test::Discover;
using discover_test::kNodes;

using discover_test::kAdd;
// Drives the three `discover` commands that add and delete nodes against a simulated appliance,
// and checks both the requests sent and the text printed. Adding looks up a vault list of the
// matching kind, picks an id from it and posts one node per request; deleting turns an alias into
// a node id and posts to that id's path. Vaults and nodes are created first, the command runs, and
// then the recorded requests are compared. Canned replies stand in where a test needs an answer
// the simulator would not give itself, such as duplicate vault names or malformed bodies.
const std::string kVaults = "/api/vault-service/v1/vault/";

// Builds the exact request text for one node. The ordered JSON type keeps the keys as inserted,
// which matters because callers compare the body as a string; the braces around `node` make
// `nodes` an array of one.
std::string addBody(const std::string& project, const std::string& alias, const std::string& connectionType,
                    const std::string& host, const std::string& os, int port, const std::string& user,
                    const std::string& vaultId, bool secure) {
  nlohmann::ordered_json node = {{"alias", alias}, {"connectionType", connectionType}, {"host", host},
                                 {"osType", os},   {"port", port},                     {"username", user},
                                 {"vaultId", vaultId}, {"winrmSchemeIsSecure", secure}};
  return nlohmann::ordered_json{{"applicationName", project}, {"nodes", {node}}}.dump();
}

class AddProject : public Discover {
 protected:
  // Rewrites the same hosts.csv on each call, so a test can import several texts in turn.
  harness::RunResult importCsv(const std::string& text) {
    harness::WriteText(kv.home() + "/hosts.csv", text);
    return kv.Run({"discover", "add", "project", "--fileName", kv.home() + "/hosts.csv"});
  }
};

TEST_F(AddProject, PostsEveryRowWithItsOwnVault) {
  std::string lin = createVault("lin", "sshkey");
  std::string win = createVault("win", "password");
  // Each row tests one reading rule. `+22` is read as 22, while `2x` and `+-22` give 0; `WINDOWS`
  // is sent in lower case; the doubled quotes in `"win, ""one"""` become `win, "one"`; the blank
  // in ` db` is kept. The empty line is skipped, so six lines after the header make five posts.
  auto r = importCsv(
      "my proj,Linux,10.0.0.9,looks-like-data,root,22,ssh,lin\n"  // the header, skipped whatever it holds
      "my proj,Linux,10.0.0.1,web,root,+22,ssh,lin\n"
      "my proj,WINDOWS,10.0.0.2,\"win, \"\"one\"\"\",admin,5986,basic,win\n"
      "\n"
      "my proj,linux,10.0.0.3, db,root,2x,ssh,nosuch\n"
      "my proj,linux,10.0.0.4,agent,root,22,none,lin\n"
      "my proj,linux,10.0.0.5,signs,root,+-22,none,lin\n");
  EXPECT_EQ(r.status, 0) << r.err;
  auto posts = requests("POST", kAdd);
  ASSERT_EQ(posts.size(), 5u);
  EXPECT_EQ(posts[0].body, addBody("my proj", "web", "ssh", "10.0.0.1", "linux", 22, "root", lin, false));
  // The only row here that expects a secure WinRM scheme: a Windows host on 5986, the usual WinRM
  // port for HTTPS.
  EXPECT_EQ(posts[1].body, addBody("my proj", "win, \"one\"", "basic", "10.0.0.2", "windows", 5986, "admin", win, true));
  // An unknown vault after a known one: empty, not the previous row's.
  EXPECT_EQ(posts[2].body, addBody("my proj", " db", "ssh", "10.0.0.3", "linux", 0, "root", "", false));
  // Other connection types bind no vault.
  EXPECT_EQ(posts[3].body, addBody("my proj", "agent", "none", "10.0.0.4", "linux", 22, "root", "", false));
  // A port that is not one integer with at most one sign is 0.
  EXPECT_EQ(posts[4].body, addBody("my proj", "signs", "none", "10.0.0.5", "linux", 0, "root", "", false));
  // One vault list per row that needs one, of the row's kind.
  auto lists = requests("GET", kVaults);
  // The web, win and db rows each ask for a list. The two rows with connection type `none` ask for
  // nothing, and the ssh list is fetched again for db rather than reused.
  ASSERT_EQ(lists.size(), 3u);
  EXPECT_EQ(lists[0].target, kVaults + "?filter=sshkey&limit=999");
  EXPECT_EQ(lists[1].target, kVaults + "?filter=password&limit=999");
  // Each reply printed as the appliance sent it, the refusal too.
  EXPECT_NE(r.out.find("\"alias\": \"win, \\\"one\\\"\""), std::string::npos) << r.out;
  // Replies follow each other without a newline, hence `}{` on both sides of the refused one.
  EXPECT_NE(r.out.find("}{\n  \"status\": false,\n  \"error\": {\n    \"message\": \"A vault is required for connection type ssh\"\n  }\n}{"),
            std::string::npos)
      << r.out;
  // Five rows were posted and the db row was refused, which leaves four nodes. The refusal neither
  // stops the later rows nor changes the exit status.
  EXPECT_EQ(nodeCount(), 4u);
}

// Of the two vaults named `dup` the later one wins. The third has `dup` only as its id and must
// not match, which differs from `discover add node`, where an id matches as well.
TEST_F(AddProject, TakesTheLastVaultOfTheNameAndMatchesNamesOnly) {
  sim.InjectFault("GET", kVaults, 200,
                  R"({"vaults":[{"_id":"first","name":"dup"},{"_id":"second","name":"dup"},{"_id":"dup","name":"x"}]})");
  auto r = importCsv("h1,h2,h3,h4,h5,h6,h7,h8\np,linux,h,a,u,22,ssh,dup\n");
  EXPECT_EQ(r.status, 0) << r.err;
  auto posts = requests("POST", kAdd);
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(posts[0].body)["nodes"][0]["vaultId"], "second");
}

// A file with only a header is valid and does nothing, silently. Leaving out the file name prints
// a usage message but still ends with status 0.
TEST_F(AddProject, HeaderOnlyAndUsage) {
  auto header = importCsv("project,os,host,alias,user,port,conn,vault\n");
  EXPECT_EQ(header.status, 0);
  EXPECT_EQ(header.out, "");
  EXPECT_EQ(header.err, "");
  auto usage = kv.Run({"discover", "add", "project"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, "Invalid usage. Please supply  valid filename\n");
  EXPECT_TRUE(sim.Requests().empty());
}

// The file is checked whole first: a bad row anywhere, the last included,
// sends nothing at all (no vault lookup, no node).
TEST_F(AddProject, AFileErrorAnywhereSendsNothing) {
  // This vault makes the good rows valid, so a command that sent rows while still reading would
  // show up as recorded requests.
  std::string lin = createVault("lin", "sshkey");
  struct Case {
    std::string csv;
    std::string error;
  } cases[] = {
      {"h1,h2,h3,h4,h5,h6,h7,h8\np,linux,a,b,c,22,ssh,lin\np,linux,a,b\"x,c,22,ssh,lin\n",
       "parse error on line 3, column 12: bare \" in non-quoted field"},
      {"h1,h2,h3,h4,h5,h6,h7,h8\np,linux,a,b,c,22,ssh,lin\np,linux,d,e,f,22,ssh,lin\np,linux,a,b,c,22,ssh\n",
       "record on line 4: wrong number of fields"},
      {"h1,h2,h3,h4,h5,h6,h7\np,linux,a,b,c,22,winrm\np,linux,a,b,c,22,ssh\n",
       "record on line 3: 7 fields, but a node with connection type ssh needs 8 fields"},
      {"h1,h2,h3\np,linux,a\n", "record on line 2: 3 fields, but a node needs at least 7 fields"},
  };
  // The first text fails at column 12 because `p,linux,a,b` takes up 11 characters before the
  // quote. In the third, seven fields are enough for `winrm`, but `ssh` needs the eighth, which
  // names the vault.
  for (const auto& c : cases) {
    // Also drops whatever creating the vault recorded, so the check for no requests covers this
    // run alone.
    sim.ClearRequests();
    auto r = importCsv(c.csv);
    EXPECT_EQ(r.status, 1) << c.csv;
    // Only the end of the line is compared, so the text in front of the message is left open.
    EXPECT_TRUE(r.err.ends_with(" " + c.error + "\n")) << r.err;
    EXPECT_EQ(r.out, "") << c.csv;
    EXPECT_TRUE(sim.Requests().empty()) << c.csv;
  }
  auto missing = kv.Run({"discover", "add", "project", "--fileName", kv.home() + "/none.csv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(missing.err.ends_with("open " + kv.home() + "/none.csv: no such file or directory\n")) << missing.err;
}

// Both vaults carry the name `shared`, so only the operating system can decide: Windows takes the
// password vault and Linux the sshkey one.
TEST_F(Discover, AddNodeBindsTheVaultOfItsOsType) {
  std::string ssh = createVault("shared", "sshkey");
  std::string pw = createVault("shared", "password");
  auto win = kv.Run({"discover", "add", "node", "--project", "P", "--osType", "Windows", "--host", "10.0.0.2",
                     "--alias", "w1", "--username", "admin", "--connectionType", "basic", "--vault", "shared",
                     "--port", "5986"});
  EXPECT_EQ(win.status, 0);
  EXPECT_EQ(win.out, "✓ Node 'w1' added successfully to project 'P'.\n");
  // A vault may also be named by its id.
  auto lin = kv.Run({"discover", "add", "node", "--project", "P", "--osType", "Linux", "--host", "10.0.0.1",
                     "--alias", "l1", "--username", "root", "--connectionType", "ssh", "--vault", ssh});
  EXPECT_EQ(lin.out, "✓ Node 'l1' added successfully to project 'P'.\n");
  auto posts = requests("POST", kAdd);
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].body, addBody("P", "w1", "basic", "10.0.0.2", "windows", 5986, "admin", pw, true));
  // No `--port` was given for this node, and it is sent as 0 rather than as a default ssh port.
  EXPECT_EQ(posts[1].body, addBody("P", "l1", "ssh", "10.0.0.1", "linux", 0, "root", ssh, false));
  EXPECT_EQ(nodeCount(), 2u);
}

TEST_F(Discover, AddNodeTakesTheLastVaultOfAName) {
  sim.InjectFault("GET", kVaults, 200,
                  R"({"vaults":[{"_id":"first","name":"dup"},{"_id":"second","name":"dup"},{"_id":"dup","name":"x"}]})");
  // Names and ids are both compared with `dup`, and the last item that matches either one is used.
  kv.Run({"discover", "add", "node", "--project", "P", "--osType", "linux", "--host", "h", "--alias", "a",
          "--connectionType", "ssh", "--vault", "dup"});
  auto posts = requests("POST", kAdd);
  ASSERT_EQ(posts.size(), 1u);
  // The item whose id is "dup" comes last.
  EXPECT_EQ(nlohmann::json::parse(posts[0].body)["nodes"][0]["vaultId"], "dup");
}

TEST_F(Discover, AddNodeReportsEveryKindOfReply) {
  // The vault name matches nothing, so the node is posted without a vault and the simulator
  // refuses it. The later runs reuse these arguments with a canned reply.
  std::vector<std::string> base = {"discover", "add", "node", "--project", "P", "--osType", "linux",
                                   "--host", "h", "--alias", "a", "--connectionType", "ssh", "--vault", "nosuch"};
  auto refused = kv.Run(base);
  EXPECT_EQ(refused.status, 0);
  EXPECT_EQ(refused.out, "✗ Failed to add node 'a'. Message: A vault is required for connection type ssh\n");

  sim.InjectFault("POST", kAdd, 500, R"({"status":false})", 1);
  auto silent = kv.Run(base);
  EXPECT_EQ(silent.status, 0);
  // The compact reply is printed re-indented by two spaces, and only when it holds no message of
  // its own.
  EXPECT_EQ(silent.out, "✗ Failed to add node 'a'. The server did not provide a specific reason.\n"
                        "Raw API response: {\n  \"status\": false\n}\n");

  // A null reply decodes as an empty one: no reason given, not a decoding error.
  sim.InjectFault("POST", kAdd, 200, "null", 1);
  auto null = kv.Run(base);
  EXPECT_EQ(null.status, 0);
  EXPECT_EQ(null.out, "✗ Failed to add node 'a'. The server did not provide a specific reason.\n"
                      "Raw API response: null\n");

  sim.InjectFault("POST", kAdd, 400, R"({"status":false,"error":{"message":"\u001b]52;c;aGk=\u0007\u009b2J gone"}})",
                  1);
  auto escapes = kv.Run(base);
  // Control characters are written in caret notation: byte 1b becomes `^[`, 07 becomes `^G`, and
  // U+009B becomes `M-^[`, which is 9b less 80 with an `M-` in front.
  EXPECT_EQ(escapes.out, "✗ Failed to add node 'a'. Message: ^[]52;c;aGk=^GM-^[2J gone\n");

  sim.InjectFault("POST", kAdd, 502, "<html>bad gateway</html>", 1);
  auto garbled = kv.Run(base);
  EXPECT_EQ(garbled.status, 1);
  // A body that is not JSON ends with status 1 and is reported on both streams. The HTML itself is
  // not shown: the raw response is expected to be empty.
  EXPECT_EQ(garbled.out, "✗ Error parsing API response: unexpected end of JSON input\nRaw API response: \n");
  EXPECT_TRUE(garbled.err.ends_with(" unexpected end of JSON input\n")) << garbled.err;

  struct Case {
    std::vector<std::string> args;
    std::string out;
  } usage[] = {
      {{"discover", "add", "node", "--vault", "v"}, "Invalid usage. Please supply  valid project name\n"},
      {{"discover", "add", "node", "--project", "P"}, "Invalid usage. Please supply  valid vault name\n"},
  };
  sim.ClearRequests();
  // The first case gives only a vault and the second only a project, so each message is tied to
  // one missing flag. Both must stop before a request is sent.
  for (const auto& c : usage) {
    auto r = kv.Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(Discover, DeleteOneNodeByAlias) {
  std::string web = seedNode("P", "web");
  seedNode("P", "db");
  auto r = kv.Run({"discover", "delete", "node", "--project", "P", "--node", "web"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "✓ Node 'web' deleted successfully from project 'P'.\n");
  auto posts = requests("POST", kNodes);
  ASSERT_EQ(posts.size(), 1u);
  // The path carries the node's id, so the alias has to be resolved before the delete is posted.
  EXPECT_EQ(posts[0].path, kNodes + web + "/delete");
  EXPECT_EQ(posts[0].body, "");
  EXPECT_EQ(nodeCount(), 1u);

  sim.ClearRequests();
  // Aliases are compared with case, so `WEB` does not find `web` and nothing is posted.
  auto missing = kv.Run({"discover", "delete", "node", "--project", "P", "--node", "WEB"});
  EXPECT_EQ(missing.out, "✗ Error: Node with alias 'WEB' not found in project 'P'.\n");
  EXPECT_TRUE(requests("POST", kNodes).empty());
}

// With both flags given, `--node a` does not narrow the deletion: b goes too. A second run on the
// emptied project reports that there are no nodes and does not count as an error.
TEST_F(Discover, DeleteAllWinsOverNode) {
  std::string a = seedNode("P", "a");
  std::string b = seedNode("P", "b");
  auto r = kv.Run({"discover", "delete", "node", "--project", "P", "--all", "--node", "a"});
  EXPECT_EQ(r.out,
            "Deleting all 2 node(s) in project 'P'...\n"
            "✓ Node 'a' deleted successfully from project 'P'.\n"
            "✓ Node 'b' deleted successfully from project 'P'.\n");
  EXPECT_EQ(nodeCount(), 0u);
  auto again = kv.Run({"discover", "delete", "node", "--project", "P", "--all"});
  EXPECT_EQ(again.out, "No nodes found in project 'P'.\n");
}

// `message` is preferred over `msg`, and a null reply counts as an object without a reason. An
// array or HTML cannot be read as a reply, so the request is reported as sent. The exit status is
// 0 in each case.
TEST_F(Discover, DeleteReportsTheServersReason) {
  std::string id = seedNode("P", "a");
  const std::string path = kNodes + id + "/delete";
  struct Case {
    int status;
    std::string body, out;
  } cases[] = {
      {409, R"({"status":false,"message":"Node is busy","msg":"ignored"})",
       "✗ Failed to delete node 'a'. Server response: Node is busy\n"},
      {409, R"({"status":false,"msg":"locked"})", "✗ Failed to delete node 'a'. Server response: locked\n"},
      {500, R"({"status":false})", "✗ Failed to delete node 'a'. The server did not provide a specific reason.\n"},
      {200, "null", "✗ Failed to delete node 'a'. The server did not provide a specific reason.\n"},
      {200, "[true]", "✓ Delete request sent for 'a'. Could not parse server response.\n"},
      {502, "<html>bad gateway</html>", "✓ Delete request sent for 'a'. Could not parse server response.\n"},
      // Escape sequences in the reason are shown, never acted on.
      {409, R"({"status":false,"message":"\u001b]0;owned\u0007\u001b[2J\u009b1m\u007f busy"})",
       "✗ Failed to delete node 'a'. Server response: ^[]0;owned^G^[[2JM-^[1m^? busy\n"},
  };
  for (const auto& c : cases) {
    // The canned reply leaves node `a` in place, so the next case can look up the same alias
    // again.
    sim.InjectFault("POST", path, c.status, c.body, 1);
    auto r = kv.Run({"discover", "delete", "node", "--project", "P", "--node", "a"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(Discover, DeleteUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"discover", "delete", "node", "--node", "a"}, "Invalid usage. Please supply a valid project name\n"},
      {{"discover", "delete", "node", "--project", "P"},
       "Invalid usage. Please supply a node alias or use --all to delete all nodes in the project\n"},
  };
  for (const auto& c : cases) {
    auto r = kv.Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
