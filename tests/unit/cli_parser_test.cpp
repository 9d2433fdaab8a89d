// The flag rules every command relies on, on a small tree of its own.
#include <gtest/gtest.h>

#include <cstdlib>

#include "cli/command.hpp"

namespace {

// Whether the command, a command above it or the root declares the flag:
// the only flags an action may read.
bool declaredOnPath(const cli::Command& cmd, const std::string& name) {
  // Walks the parent links up to the root, whose parent is null.
  for (const cli::Command* c = &cmd; c; c = c->parent) {
    if (c->FindFlag(name)) return true;
  }
  return false;
}

// What the shared action saw in the latest run. The ran flag tells an action that never started
// from one that found its flags empty.
struct Seen {
  std::map<std::string, std::string> values;
  bool ran = false;
};

struct Outcome {
  int status;
  std::string out, err;
};

// Builds a small command tree for each test and runs argument lists through the real parser. Names
// are reused on purpose: "output" is a root flag, a command under eks and a flag of vault list,
// and "name" belongs to several commands. Nearly all leaves share one recording action, so a test
// reads the effective flag values from seen after a run.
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
      for (const char* n : {"output", "name", "port", "force", "region", "p"}) {
        // The check comes first because reading a flag that is not declared on the path ends the
        // process. "p" is an alias of password, so values can be read by alias too.
        if (declaredOnPath(c.command(), n)) seen.values[n] = c.String(n);
      }
      return cli::Ok();
    };
    cli::Command& eks = app.root->Group("eks", "kvctl eks");
    eks.Leaf("output", "EKS Blueprint outputs", {cli::Flag::Text("name", "Name")}, record);
    cli::Command& vault = app.root->Group("vault", "Vault Operations");
    vault.flags = {cli::Flag::Text("region", "Region", "eu")};
    // Declares output again without a default, which hides the root's "json" for this command.
    vault.Leaf("list", "list", {cli::Flag::Text("output", "Output format")}, record);
    vault.Group("create", "add a new vault")
        .Leaf("aws", "add aws vault",
              {cli::Flag::Text("vaultname", "Vault name").Required(),
               cli::Flag::Text("password", "Password").Aliases({"secret", "p"}).Env({"KVTEST_PW"}),
               cli::Flag::Int("port", "Port", 22), cli::Flag::Bool("force", "Force"),
               cli::Flag::Text("name", "Name").Required()},
              record);
    vault.Leaf("fail", "fails", {}, [](cli::Context&) { return cli::Fail("it broke"); });
    vault.Leaf("unreachable", "exits", {}, [](cli::Context&) {
      // Gives a failure of the Transport kind, which the parser turns into exit status 2 where
      // Fail gives 1.
      return cli::Outcome{cli::OutcomeKind::Transport, "said", false};
    });
  }
  // The environment belongs to the whole process, so a leftover value would become the password in
  // later tests.
  void TearDown() override { unsetenv("KVTEST_PW"); }

  // Runs one command line and returns its status and both output streams. The recorded values are
  // reset first, so nothing from an earlier run can satisfy a check.
  Outcome run(std::vector<std::string> args) {
    seen = Seen{};
    args.insert(args.begin(), "kvctl");
    std::vector<char*> argv;
    // Pointers are taken after the program name has been inserted, since that insertion may move
    // the strings.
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
  // The global flag stands before the command words, at the level that declares it.
  EXPECT_EQ(run({"--output", "table", "eks", "output", "--name", "x"}).status, 0);
  EXPECT_EQ(seen.values["output"], "table");
  EXPECT_EQ(seen.values["name"], "x");
  run({"eks", "output"});
  EXPECT_EQ(seen.values["output"], "json");
  // The same flag after the leaf is refused, because eks output declares just "name" and a flag is
  // parsed at the level where it stands. A value can therefore be inherited from above even though
  // the spelling is not accepted below.
  auto o = run({"eks", "output", "--output", "table"});
  EXPECT_EQ(o.status, 1);
  EXPECT_FALSE(seen.ran);
  EXPECT_NE(o.err.find("flag provided but not defined: -output"), std::string::npos);
}

TEST_F(Parser, OwnFlagShadowsTheGlobalDefault) {
  run({"vault", "list"});
  // The command's own flag has no default, so the result is empty and does not fall back to the
  // root's "json".
  EXPECT_EQ(seen.values["output"], "");
  EXPECT_EQ(seen.values["region"], "eu");  // enclosing command's flag
  // Each level takes its own flags: table goes to the root, us to vault and json to list. The
  // action reads the innermost output, json.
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
  };
  // One dash or two, and a space or an equals sign, all mean the same. Integers accept a base
  // prefix, so 0x10 is read back as 16. A bare boolean flag means true, and turning it off needs
  // the equals form.
  for (const auto& c : cases) {
    std::vector<std::string> args = {"vault", "create", "aws"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto o = run(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(seen.values[c.key], c.want) << c.args[0];
  }

  // Set after the table has run, so those rows are parsed without it. The variable fills in for a
  // flag that is not given, and a flag on the command line wins over it.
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
    // Just the end of stderr is compared, because usage text may come before the message. For "it
    // broke" that is the last nine characters, eight plus the newline.
    EXPECT_EQ(o.err.substr(o.err.size() - c.error.size() - 1), c.error + "\n");
  }
  auto e = run({"vault", "unreachable"});
  EXPECT_EQ(e.status, 2);
  // The whole of stderr is the message, without the prefix that a Fail message gets.
  EXPECT_EQ(e.err, "said\n");
}

TEST_F(Parser, HelpVersionAndGroups) {
  // At the root -v prints the version, while the same spelling after vault create aws is an
  // undefined flag.
  auto v = run({"-v"});
  EXPECT_EQ(v.out, "YELT CLI version 2.1.8\n");
  auto top = run({});
  EXPECT_EQ(top.status, 0);
  EXPECT_NE(top.out.find("YELT CLI - usage line"), std::string::npos);
  // Groups are listed in the order they were added to the tree.
  EXPECT_LT(top.out.find("   eks"), top.out.find("   vault"));
  auto group = run({"vault", "create"});
  EXPECT_EQ(group.status, 0);
  EXPECT_NE(group.out.find("add aws vault"), std::string::npos);
  // Asking for help comes before the check for required flags: neither vaultname nor name is
  // given, yet the status is 0.
  auto leaf = run({"vault", "create", "aws", "-h"});
  EXPECT_EQ(leaf.status, 0);
  EXPECT_FALSE(seen.ran);
  // All spellings of a flag share one line, the name first and then its aliases, with a single
  // dash for a one-letter alias.
  EXPECT_NE(leaf.out.find("--password value, --secret value, -p value"), std::string::npos) << leaf.out;
  EXPECT_NE(leaf.out.find("(default: 22)"), std::string::npos);
  auto topic = run({"vault", "help", "list"});
  EXPECT_NE(topic.out.find("kvctl vault list - list"), std::string::npos);
}

TEST_F(Parser, HelpShowsTheDeepestCommandNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string heading;
  } cases[] = {
      {{"help", "vault", "create", "aws"}, "NAME:\n   kvctl vault create aws - add aws vault\n"},
      {{"h", "vault", "create"}, "NAME:\n   kvctl vault create - add a new vault\n"},
      {{"vault", "help", "create", "aws"}, "NAME:\n   kvctl vault create aws - add aws vault\n"},
      {{"help"}, "NAME:\n   YELT CLI - usage line\n"},
  };
  for (const auto& c : cases) {
    auto o = run(c.args);
    EXPECT_EQ(o.status, 0) << c.args.back();
    EXPECT_EQ(o.out.substr(0, c.heading.size()), c.heading) << o.out;
    EXPECT_EQ(o.err, "");
  }
  // A wrong word in the middle stops the lookup there. The help for vault is not shown in its
  // place, and the later "aws" is not mentioned.
  auto bad = run({"help", "vault", "craete", "aws"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err.substr(20), "No help topic for 'craete'; did you mean 'create'?\n");
}

// An unknown name: one logger line with the closest names, nothing on stdout.
TEST_F(Parser, UnknownNamesGetOneLineWithTheClosestNames) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"valut", "list"}, "No help topic for 'valut'; did you mean 'vault'?"},
      {{"vault", "lst"}, "No help topic for 'lst'; did you mean 'list'?"},
      {{"vault", "LIST"}, "No help topic for 'LIST'; did you mean 'list'?"},
      {{"vault", "cre"}, "No help topic for 'cre'; did you mean 'create'?"},
      {{"nothing-like-it"}, "No help topic for 'nothing-like-it'"},
      {{"vault", "list", "--outptu", "json"}, "flag provided but not defined: -outptu; did you mean '--output'?"},
      {{"vault", "create", "aws", "--vaultnam", "x"},
       "flag provided but not defined: -vaultnam; did you mean '--vaultname'?"},
      {{"vault", "create", "aws", "--secrte", "x"},
       "flag provided but not defined: -secrte; did you mean '--secret'?"},
      {{"vault", "create", "aws", "--nme", "x"},
       "flag provided but not defined: -nme; did you mean '--name'?"},
      {{"--verison"}, "flag provided but not defined: -verison; did you mean '--version'?"},
      {{"vault", "list", "-x"}, "flag provided but not defined: -x"},
  };
  // Suggestions cover swapped, missing and differently cased letters as well as a beginning such
  // as "cre". They include aliases and the built-in --version, and show a flag with two dashes
  // even though the error itself prints one. When nothing is close, as with "-x", the line ends
  // after the name.
  for (const auto& c : cases) {
    auto o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.line;
    EXPECT_FALSE(seen.ran) << c.line;
    EXPECT_EQ(o.out, "") << c.line;
    ASSERT_GT(o.err.size(), 20u) << c.line;
    // Everything after the 20-character log prefix must equal the expected line, so extra usage
    // text would fail here.
    EXPECT_EQ(o.err.substr(20), c.line + "\n") << c.line;
    EXPECT_EQ(o.err[4], '/');
  }
}

// A word where no command takes one: refused with the usage, flags after it
// included, and the action never runs.
TEST_F(Parser, StrayWordsAreRefusedWithTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string word, usage;
  } cases[] = {
      {{"vault", "list", "extra", "--output", "json"}, "extra", "kvctl vault list"},
      {{"vault", "create", "aws", "--vaultname", "v", "--name", "n", "--force", "false"}, "false",
       "kvctl vault create aws"},
      {{"vault", "create", "aws", "--vaultname", "v", "extra", "--name", "n"}, "extra",
       "kvctl vault create aws"},
      {{"eks", "output", "--name", "x", "--", "y"}, "y", "kvctl eks output"},
      {{"vault", "fail", "now"}, "now", "kvctl vault fail"},
  };
  // A boolean flag does not take the next word, so in "--force false" the word false is stray.
  // After "--" even the last word counts as an argument. A stray word between flags is the error
  // reported, not a missing required flag, although --name comes after it.
  for (const auto& c : cases) {
    auto o = run(c.args);
    EXPECT_EQ(o.status, 1) << c.word;
    EXPECT_FALSE(seen.ran) << c.word;
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("USAGE:\n   " + c.usage + " [command options]\n"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("OPTIONS:\n"), std::string::npos) << o.err;
    // The message is the last line, below the usage and options, where it stays visible in a
    // terminal.
    std::string last = "unexpected argument '" + c.word + "'\n";
    ASSERT_GT(o.err.size(), last.size());
    EXPECT_EQ(o.err.substr(o.err.size() - last.size()), last) << o.err;
  }
}

// Malformed values keep their error text as the last line; the usage goes to stderr.
TEST_F(Parser, UsageErrorsLeaveStdoutEmpty) {
  auto o = run({"vault", "create", "aws", "--vaultname", "v", "--name", "n", "--port", "22x"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_NE(o.err.find("USAGE:\n   kvctl vault create aws [command options]\n"), std::string::npos) << o.err;
  // The options are listed along with the usage line, so the right form of the flag is at hand.
  EXPECT_NE(o.err.find("--port value"), std::string::npos);
}

}  // namespace

// A read of a flag nobody on the path declares is a fault of the program, not
// an empty flag: it ends the run naming the flag and the command, whichever
// way the flag is read. A sibling's flag is not on the path.
TEST(ContextDeath, ReadingAnUndeclaredFlagAbortsNamingItAndTheCommand) {
  // In this style the child process starts the test program again and runs the test up to the
  // death statement, instead of going on from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  cli::Command root("kvctl", "");
  root.flags = {cli::Flag::Text("output", "Output format", "json")};
  cli::Command& vault = root.Group("vault", "Vault Operations");
  vault.flags = {cli::Flag::Text("region", "Region", "eu")};
  cli::Command& list = vault.Leaf("list", "list", {cli::Flag::Bool("all", "All")}, nullptr);
  // A sibling that declares name and port. Reading these from list must still fail, which a search
  // of the whole tree would miss.
  vault.Leaf("delete", "Delete vault", {cli::Flag::Text("name", "Name"), cli::Flag::Int("port", "Port")}, nullptr);
  cli::Context ctx;
  // Builds by hand what the parser would leave behind: one level for each command from the root to
  // the leaf, with its values and with marks for the flags that were really given. Region has a
  // value but no mark, the state of a default.
  ctx.levels_ = {{&root, {{"output", "table"}}, {{"output", true}}},
                 {&vault, {{"region", "eu"}}, {}},
                 {&list, {{"all", "true"}}, {{"all", true}}}};

  EXPECT_EQ(ctx.String("output"), "table");
  EXPECT_TRUE(ctx.IsSet("output"));
  EXPECT_EQ(ctx.String("region"), "eu");
  // A default can be read but does not count as set.
  EXPECT_FALSE(ctx.IsSet("region"));
  EXPECT_TRUE(ctx.Bool("all"));

  const std::string why = "internal error: command 'kvctl vault list' reads flag '%s' that it does not declare";
  // Puts the flag name in place of the two characters "%s". The result is used as a pattern by
  // EXPECT_DEATH and is matched against the child's stderr.
  auto message = [&](const char* flag) { return why.substr(0, why.find("%s")) + flag + why.substr(why.find("%s") + 2); };
  EXPECT_DEATH(ctx.String("name"), message("name"));
  EXPECT_DEATH(ctx.Bool("verbose"), message("verbose"));
  EXPECT_DEATH(ctx.Int("port"), message("port"));
  // Asking whether an undeclared flag was set ends the run too, instead of answering false.
  EXPECT_DEATH(ctx.IsSet("name"), message("name"));
}

// An action run through the parser is held to the same rule.
TEST_F(Parser, AnActionReadingAnUndeclaredFlagEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  app.root->Leaf("sloppy", "reads what it never declared", {cli::Flag::Text("name", "Name")},
                 [](cli::Context& c) {
                   // This read is declared and passes, though no value was given. The next one
                   // swaps two letters, and the expected message names that spelling, so it is the
                   // second read that ends the run.
                   c.String("name");
                   c.String("nmae");
                   return cli::Ok();
                 });
  // Named strings give writable storage that lasts through the call, as argv holds non-const
  // pointers.
  std::string argv0 = "kvctl", word = "sloppy";
  char* argv[] = {argv0.data(), word.data()};
  EXPECT_DEATH(cli::Run(app, 2, argv), "internal error: command 'kvctl sloppy' reads flag 'nmae' that it does not declare");
}
