// `update config` sets the default user straight in the database container.
#include <crypt.h>
#include <gtest/gtest.h>

#include <memory>

#include "cli/appliance_fixture.hpp"

namespace {

using appliance_test::ApplianceHost;
using appliance_test::readFile;
namespace fs = std::filesystem;

class ApplianceUpdateConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    target = host.base + "/inst/";
    fs::create_directories(target);
    harness::WriteText(target + "/korvelenv", "DB_USER = revarodi\nDB_PASSWORD=Db5ecret@xyz\nOTHER=1\n");
    host.WritePointer(target);
  }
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
  auto calls = host.Calls("docker");
  ASSERT_EQ(calls.size(), 2u);
  const std::string script = host.hostRoot + "/tmp/modifyDBUser.js";
  EXPECT_EQ(calls[0].args, (std::vector<std::string>{"cp", script, "db-service:/tmp/modifyDBUser.js"}));
  EXPECT_EQ(calls[1].args,
            (std::vector<std::string>{"exec", "-e", "KV_DB_PASSWORD", "db-service", "sh", "-c",
                                      "exec /usr/bin/mongosh --username=\"$1\" --password=\"$KV_DB_PASSWORD\" "
                                      "< \"$2\"",
                                      "sh", "revarodi", "/tmp/modifyDBUser.js"}));
  EXPECT_EQ(calls[1].env.at("KV_DB_PASSWORD"), "Db5ecret@xyz");
  for (const auto& c : host.Calls()) {
    for (const auto& a : c.args) {
      EXPECT_EQ(a.find("Db5ecret"), std::string::npos) << a;
      EXPECT_EQ(a.find("N3w-pass"), std::string::npos) << a;
    }
  }

  // The values stand in the script as JSON strings; the hash is bcrypt, cost 12.
  std::string text = readFile(script);
  const std::string head =
      "use kv-db;\ndb.users.updateOne({ \"admin\": true }, { \"$set\": { \"email\": \"admin@example.com\", "
      "\"name\": \"Ada \\\"Root\\\" \\\\ L\", \"password\": \"";
  ASSERT_TRUE(text.starts_with(head)) << text;
  std::string hash = text.substr(head.size(), 60);
  EXPECT_EQ(text.substr(head.size() + 60), "\", \"termsAccepted\": true } });\n");
  EXPECT_TRUE(hash.starts_with("$2b$12$")) << hash;
  auto data = std::make_unique<crypt_data>();
  EXPECT_STREQ(crypt_rn("N3w-pass word", hash.c_str(), data.get(), sizeof *data), hash.c_str());
  EXPECT_STRNE(crypt_rn("N3w-pass words", hash.c_str(), data.get(), sizeof *data), hash.c_str());
  EXPECT_EQ(text.find("N3w-pass"), std::string::npos);
}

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

TEST_F(ApplianceUpdateConfig, EngineFailures) {
  struct Case {
    std::string docker;
    int status;
    std::string expected;
  } cases[] = {
      // Appliance stopped: the copy fails, its error is printed, no success line.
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
    EXPECT_EQ(r.err.find("No such container"), std::string::npos) << "the copy's own output is discarded";
  }
}

}  // namespace
