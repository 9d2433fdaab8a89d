// `update config` sets the default user straight in the database container.
#include <crypt.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

#include "cli/appliance_fixture.hpp"

namespace {

using appliance_test::ApplianceHost;
using appliance_test::readFile;
namespace fs = std::filesystem;

// Runs `update config` against a stubbed docker and checks what reaches the database container,
// what is printed and what stays on the host. SetUp writes an install directory with its korvelenv
// file and points the host at it; a test then runs the command and reads back the recorded calls.
// On the successful path the command asks compose for the container id, copies a script in and
// runs it with exec. The other tests break that chain at different points: missing settings, a
// failing engine step, or a signal during the copy.
class ApplianceUpdateConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    target = host.base + "/inst/";
    fs::create_directories(target);
    // One key has blanks around its equals sign and the other has none. The success test expects
    // exactly `revarodi` and `Db5ecret@xyz`, so both forms must parse without a blank ending up in
    // the value.
    harness::WriteText(target + "/korvelenv", "DB_USER = revarodi\nDB_PASSWORD=Db5ecret@xyz\nOTHER=1\n");
    host.WritePointer(target);
  }
  // The user name holds quotes and a backslash, so it comes through intact only if it is escaped
  // for JSON.
  std::vector<std::string> all() const {
    return {"update", "config", "--email", "admin@example.com", "--username", "Ada \"Root\" \\ L",
            "--password", "N3w-pass word"};
  }
  ApplianceHost host;
  std::string target;
};

TEST_F(ApplianceUpdateConfig, WritesTheScriptAndRunsItWithSecretsOffTheCommandLine) {
  auto r = host.Run(all());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            ">>>> Getting ready... Please wait\n"
            ">>>> Successfully updated configuration. Proceed to Login with your new credentials\n");
  // From here on this vector hides the fixture's `all()`, so the command has to run before it is
  // declared.
  auto all = host.Calls("docker");
  // The database service's container is the one the compose tool names.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[1].args,
            (std::vector<std::string>{"compose", "-f", target + "/kvctl-compose.yaml", "ps", "-q", "db-service"}));
  std::vector<appliance_test::StubCall> calls(all.begin() + 2, all.end());
  const std::string script = host.hostRoot + "/tmp/modifyDBUser.js";
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"cp", script, "5e1f0c0ffee:/tmp/modifyDBUser.js"}));
  // `-e NAME` without a value makes docker take the value from its own environment, which is why
  // the arguments hold the names and the recorded environment holds the values.
  EXPECT_EQ(calls[1].args,
            (std::vector<std::string>{"exec", "-e", "KV_DB_USER", "-e", "KV_DB_PASSWORD", "5e1f0c0ffee", "sh", "-c",
                                      appliance_test::kDatabaseShell, "sh", "/tmp/modifyDBUser.js"}));
  EXPECT_EQ(calls[1].env.at("KV_DB_USER"), "revarodi");
  EXPECT_EQ(calls[1].env.at("KV_DB_PASSWORD"), "Db5ecret@xyz");
  // Owner-only while it exists, and gone from the host afterwards.
  EXPECT_EQ(readFile(calls[0].record + "/mode"), "600\n");
  EXPECT_FALSE(fs::exists(script));
  for (const auto& c : host.Calls()) {
    for (const auto& a : c.args) {
      EXPECT_EQ(a.find("Db5ecret"), std::string::npos) << a;
      EXPECT_EQ(a.find("N3w-pass"), std::string::npos) << a;
    }
  }

  // The values stand in the script as JSON strings; the hash is bcrypt, cost 12.
  std::string text = readFile(calls[0].record + "/copied");
  const std::string head =
      "use kv-db;\ndb.users.updateOne({ \"admin\": true }, { \"$set\": { \"email\": \"admin@example.com\", "
      "\"name\": \"Ada \\\"Root\\\" \\\\ L\", \"password\": \"";
  ASSERT_TRUE(text.starts_with(head)) << text;
  // A bcrypt string is 60 characters: 7 of prefix, 22 of salt and 31 of digest. The salt differs
  // per run, so only the text around the hash can be compared literally.
  std::string hash = text.substr(head.size(), 60);
  EXPECT_EQ(text.substr(head.size() + 60), "\", \"termsAccepted\": true } });\n");
  EXPECT_TRUE(hash.starts_with("$2b$12$")) << hash;
  auto data = std::make_unique<crypt_data>();
  // Hashing with the stored hash as the setting reuses its salt and cost, so the right password
  // gives the same string back and one extra letter must not.
  EXPECT_STREQ(crypt_rn("N3w-pass word", hash.c_str(), data.get(), sizeof *data), hash.c_str());
  EXPECT_STRNE(crypt_rn("N3w-pass words", hash.c_str(), data.get(), sizeof *data), hash.c_str());
  EXPECT_EQ(text.find("N3w-pass"), std::string::npos);
}

// The stand-in engine runs the container's shell here, with a stand-in
// database shell that records what it got; meanwhile every process's command
// line is watched for the password.
TEST_F(ApplianceUpdateConfig, NoProcessEverCarriesThePasswordOnItsCommandLine) {
  const std::string seen = host.base + "/mongosh-seen";
  fs::create_directories(seen);
  const std::string mongosh = host.bin + "/mongosh-standin";
  // Records the arguments with a NUL after each, the password from the environment, and the input.
  // The half-second sleep keeps the process alive long enough for the watcher to see it.
  harness::WriteText(mongosh, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > " + seen +
                                  "/argv\nprintf '%s' \"$KV_DB_PASSWORD\" > " + seen + "/password\ncat > " + seen +
                                  "/stdin\nsleep 0.5\n");
  chmod(mongosh.c_str(), 0755);
  // Drops `exec`, the `-e NAME` pairs and the container id, which leaves `sh -c <script> sh
  // /tmp/modifyDBUser.js`. The script is `$3`; after `shift 3` the remaining two words become its
  // `$0` and `$1`. The sed delimiter is `#` because the paths contain slashes.
  host.Stub("docker", "if [ \"$1\" = exec ]; then shift; while [ \"$1\" = -e ]; do shift 2; done; shift\n"
                      "  inner=$(printf '%s' \"$3\" | sed 's#/usr/bin/mongosh#" + mongosh + "#'); shift 3\n"
                      "  sh -c \"$inner\" \"$@\"; exit $?\nfi");
  std::atomic<bool> done{false};
  std::vector<std::string> leaks;
  std::thread watcher([&] {
    while (!done.load()) {
      for (const auto& e : fs::directory_iterator("/proc")) {
        std::string cmd = readFile(e.path().string() + "/cmdline");
        // Only the database password is looked for: the new one is an argument of the command
        // itself, put there by `all()`.
        if (cmd.find("Db5ecret") != std::string::npos) leaks.push_back(cmd);
      }
    }
  });
  auto r = host.Run(all());
  done = true;
  // The watcher alone writes `leaks`, and it is read only after this join, so it needs no lock.
  watcher.join();
  EXPECT_EQ(r.status, 0) << r.err;
  // The streamed part is evaluated only when the check fails, so `front()` is not called on an
  // empty vector.
  EXPECT_TRUE(leaks.empty()) << leaks.front();
  // The database shell got the password through its environment and the
  // statement that reads it on its input, never as an argument.
  EXPECT_EQ(readFile(seen + "/password"), "Db5ecret@xyz");
  EXPECT_EQ(readFile(seen + "/argv"), std::string("--quiet") + '\0');
  EXPECT_TRUE(readFile(seen + "/stdin").starts_with(
      "try { db.getSiblingDB(\"admin\").auth(process.env.KV_DB_USER, process.env.KV_DB_PASSWORD); }"))
      << readFile(seen + "/stdin");
}

// Each case ends with status 0, its message on standard output and no docker call. The "no
// pointer" case also lacks two values yet expects the pointer message, so the pointer is looked up
// before the values are counted.
TEST_F(ApplianceUpdateConfig, StopsBeforeTheDatabase) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string env;      // korvelenv content; empty: no file
    bool pointer;
    std::string expected;
  } cases[] = {
      {"two values", {"update", "config", "--email", "a@b", "--username", "u"}, "DB_USER=x\nDB_PASSWORD=y\n",
       true, "Please provide all 3 values for username, password and email.\n"},
      {"no pointer", {"update", "config", "--email", "a@b"}, "", false,
       "Appliance config file is not present stat " + host.hostRoot +
           "/root/.appliance/system.config: no such file or directory\n"},
      {"no env file", all(), "", true,
       "Error while reading korvelenv file:  open " + target + "/korvelenv: no such file or directory\n"
       "Error in reading file korvelenv open " + target + "/korvelenv: no such file or directory\n"},
      {"no user", all(), "DB_PASSWORD=y\n", true, "Key 'DB_USER' not found\n"},
      {"no password", all(), "DB_USER=x\nDB_PASSWORD\n", true, "Key 'DB_PASSWORD' not found\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are removed and rebuilt per case, so nothing carries over from the case before.
    fs::remove(target + "/korvelenv");
    if (!c.env.empty()) harness::WriteText(target + "/korvelenv", c.env);
    fs::remove_all(host.hostRoot + "/root/.appliance");
    if (c.pointer) host.WritePointer(target);
    auto r = host.Run(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_TRUE(host.Calls("docker").empty());
  }
}

// The `Getting ready` line is missing when the copy fails and present when exec fails, so it
// belongs between those two steps. Of these failures, only the one in exec gives status 1.
TEST_F(ApplianceUpdateConfig, EngineFailures) {
  struct Case {
    std::string docker;
    int status;
    std::string expected;
  } cases[] = {
      // Appliance stopped: the compose tool lists no database container.
      {"[ \"$1\" = compose ] && [ \"$2\" = -f ] && exit 0", 0,
       ">>>> The database container is not running; start the appliance first (sudo kvctl start appliance): the "
       "compose file " + target + "/kvctl-compose.yaml has no container for db-service\n"},
      {"[ \"$1\" = compose ] && [ \"$2\" = -f ] && { echo 'No such service: db-service' >&2; exit 1; }", 0,
       ">>>> The database container is not running; start the appliance first (sudo kvctl start appliance): docker "
       "compose ps: exit status 1: No such service: db-service\n"},
      // A copy that fails prints its error, no success line.
      {"[ \"$1\" = cp ] && { echo 'No such container: db-service' >&2; exit 1; }", 0, "exit status 1\n"},
      {"[ \"$1\" = exec ] && exit 2", 1,
       ">>>> Getting ready... Please wait\n"
       ">>>> Failed to Modify Configuration data in Database with error:\n exit status 2\n"},
  };
  for (const auto& c : cases) {
    host.Stub("docker", c.docker);
    auto r = host.Run(all());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.expected);
    EXPECT_EQ(r.err.find("No such"), std::string::npos) << "the engine's own output is discarded";
  }
}

// SIGTERM while the script with the hash sits in /tmp: removed on the way out.
TEST_F(ApplianceUpdateConfig, SignalLeavesNoScriptBehind) {
  // The signal is sent while `cp` runs, when the script is sure to exist. The sleep keeps `cp`
  // from returning, so the command cannot finish normally first.
  host.Stub("docker", "[ \"$1\" = cp ] && { kill -TERM $PPID; exec sleep 30; }");
  auto r = host.Run(all());
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
  EXPECT_FALSE(fs::exists(host.hostRoot + "/tmp/modifyDBUser.js"));
}

}  // namespace
