// The flag rules every command relies on, on a small tree of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/command.hpp"

namespace {

struct Seen {
  std::map<std::string, std::string> values;
  std::vector<std::string> args;
  bool ran = false;
};

struct Outcome {
  int status;
  std::string out, err;
};

class Parser : public ::testing::Test {
 protected:
  void SetUp() override {
    app.name = "YELT CLI";
    app.version = "2.1.8";
    app.usage = "usage line";
    app.root = std::make_unique<cli::Command>("kvctl", "usage line");
    app.root->flags = {cli::Flag::Text("output", "Output format", "json"), cli::Flag::Text("vv", "Output verbosity", "verbose")};
    auto record = [this](cli::Context& c) -> cli::Result {
      seen.ran = true;
      for (const char* n : {"output", "name", "port", "force", "region", "p"}) seen.values[n] = c.String(n);
      seen.args = c.Args();
      return cli::Ok();
    };
    cli::Command& eks = app.root->Group("eks", "kvctl eks");
    eks.Leaf("output", "EKS Blueprint outputs", {cli::Flag::Text("name", "Name")}, record);
    cli::Command& vault = app.root->Group("vault", "Vault Operations");
    vault.flags = {cli::Flag::Text("region", "Region", "eu")};
    vault.Leaf("list", "list", {cli::Flag::Text("output", "Output format")}, record);
    vault.Group("create", "add a new vault")
        .Leaf("aws", "add aws vault",
              {cli::Flag::Text("vaultname", "Vault name").Required(),
               cli::Flag::Text("password", "Password").Aliases({"secret", "p"}).Env({"KVTEST_PW"}),
               cli::Flag::Int("port", "Port", 22), cli::Flag::Bool("force", "Force"),
               cli::Flag::Text("name", "Name").Required()},
              record);
    vault.Leaf("fail", "fails", {}, [](cli::Context&) { return cli::Fail("it broke"); });
    vault.Leaf("exit3", "exits", {}, [](cli::Context&) { return cli::Result(cli::Error{"said", 3}); });
  }
  void TearDown() override { unsetenv("KVTEST_PW"); }

  Outcome run(std::vector<std::string> args) {
    seen = Seen{};
    args.insert(args.begin(), "kvctl");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = cli::Run(app, static_cast<int>(argv.size()), argv.data());
    Outcome o{status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
    return o;
  }

  cli::App app;
  Seen seen;
};

TEST_F(Parser, GlobalFlagReachesCommandsThatDeclareNone) {
  EXPECT_EQ(run({"--output", "table", "eks", "output", "--name", "x"}).status, 0);
  EXPECT_EQ(seen.values["output"], "table");
  EXPECT_EQ(seen.values["name"], "x");
  run({"eks", "output"});
  EXPECT_EQ(seen.values["output"], "json");
  auto o = run({"eks", "output", "--output", "table"});
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(seen.ran);
  EXPECT_NE(o.err.find("flag provided but not defined: -output"), std::string::npos);
}

TEST_F(Parser, OwnFlagShadowsTheGlobalDefault) {
  run({"vault", "list"});
  EXPECT_EQ(seen.values["output"], "");
  EXPECT_EQ(seen.values["region"], "eu");  // enclosing command's flag
  run({"--output", "table", "vault", "-region=us", "list", "-output", "json"});
  EXPECT_EQ(seen.values["output"], "json");
  EXPECT_EQ(seen.values["region"], "us");
}

TEST_F(Parser, FlagSpellingsAliasesAndEnvironment) {
  struct Case {
    std::vector<std::string> args;
    std::string key, want;
  } cases[] = {
      {{"-vaultname", "v", "-name", "n", "--password", "a"}, "p", "a"},
      {{"--vaultname=v", "--name=n", "-secret=b"}, "p", "b"},
      {{"--vaultname", "v", "--name", "n", "-p", "c", "--port", "0x10"}, "port", "16"},
      {{"--vaultname", "v", "--name", "n", "--force"}, "force", "true"},
      {{"--vaultname", "v", "--name", "n", "--force=false"}, "force", "false"},
      {{"--vaultname", "v", "--name", "n", "extra", "--force"}, "force", "false"},  // stops at the first argument
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"vault", "create", "aws"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(seen.values[c.key], c.want) << c.args[0];
  }
  EXPECT_EQ(seen.args, (std::vector<std::string>{"extra", "--force"}));

  setenv("KVTEST_PW", "from-env", 1);
  run({"vault", "create", "aws", "--vaultname", "v", "--name", "n"});
  EXPECT_EQ(seen.values["p"], "from-env");
  run({"vault", "create", "aws", "--vaultname", "v", "--name", "n", "-p", "flag"});
  EXPECT_EQ(seen.values["p"], "flag");
}

TEST_F(Parser, ErrorsExitOneAfterTheParserSpeaks) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"vault", "create", "aws", "-v", "x", "--name", "n"}, "flag provided but not defined: -v"},
      {{"vault", "create", "aws", "--vaultname", "v", "--name", "n", "--port", "22x"},
       "invalid value \"22x\" for flag -port: parse error"},
      {{"vault", "create", "aws", "--name", "n"}, "Required flag \"vaultname\" not set"},
      {{"vault", "create", "aws"}, "Required flags \"vaultname, name\" not set"},
      {{"vault", "create", "aws", "---x"}, "bad flag syntax: ---x"},
      {{"vault", "fail"}, "it broke"},
  };
  for (const auto& c : cases) {
    auto o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.error;
    ASSERT_GE(o.err.size(), 20u) << c.error;
    EXPECT_EQ(o.err.substr(o.err.size() - c.error.size() - 1), c.error + "\n");
  }
  auto e = run({"vault", "exit3"});
  EXPECT_EQ(e.status, 3);
  EXPECT_EQ(e.err, "said\n");
}

TEST_F(Parser, HelpVersionAndGroups) {
  auto v = run({"-v"});
  EXPECT_EQ(v.out, "YELT CLI version 2.1.8\n");
  auto top = run({});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("YELT CLI - usage line"), std::string::npos);
  EXPECT_LT(top.out.find("   eks"), top.out.find("   vault"));
  auto group = run({"vault", "create"});
  EXPECT_EQ(group.status, 0);
  EXPECT_NE(group.out.find("add aws vault"), std::string::npos);
  auto leaf = run({"vault", "create", "aws", "-h"});
  EXPECT_EQ(leaf.status, 0);
  EXPECT_FALSE(seen.ran);
  EXPECT_NE(leaf.out.find("--password value, --secret value, -p value"), std::string::npos) << leaf.out;
  EXPECT_NE(leaf.out.find("(default: 22)"), std::string::npos);
  auto topic = run({"vault", "help", "list"});
  EXPECT_NE(topic.out.find("kvctl vault list - list"), std::string::npos);
}

}  // namespace
