// Help screens and mistakes on the real command tree: the deepest help
// topic, the closest names for a typo, and stray words refused before any
// request goes out.
#include <gtest/gtest.h>

#include "cli/discover_fixture.hpp"

namespace {

using discover_test::Discover;

TEST_F(Discover, HelpOfTheDeepestCommandAndTyposOnStderr) {
  auto help = kv.Run({"help", "vault", "create", "aws"});
  EXPECT_EQ(help.status, 0);
  const std::string heading = "NAME:\n   kvctl vault create aws - add aws vault\n";
  // Compares the very start of the output, so nothing may be printed ahead of the heading.
  EXPECT_EQ(help.out.substr(0, heading.size()), heading);
  EXPECT_NE(help.out.find("--vaultname value"), std::string::npos) << help.out;

  // The typos cover swapped letters in a command, a nested topic and a flag, and a name that
  // differs only in case. For a flag, the error shows the name with one dash while the suggestion
  // uses two.
  struct Case {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"dicsover"}, "No help topic for 'dicsover'; did you mean 'discover'?"},
      {{"discover", "get", "projetcs"}, "No help topic for 'projetcs'; did you mean 'projects'?"},
      {{"transform", "getprofiles"}, "No help topic for 'getprofiles'; did you mean 'getProfiles'?"},
      {{"vault", "list", "--outptu", "json"}, "flag provided but not defined: -outptu; did you mean '--output'?"},
  };
  for (const auto& c : cases) {
    auto r = kv.Run(c.args);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.out, "") << c.line;
    // One line besides the session information line.
    std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
    // Skips the 20 characters of date, time and blanks in front of the message.
    EXPECT_EQ(last.substr(20), c.line + "\n") << r.err;
    // A single newline means the error line is all there is on stderr, with no usage text around
    // it.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(Discover, StrayWordsSendNothingAndChangeNothing) {
  // Two nodes are present so that a delete carried out despite the stray word would show in the
  // count at the end.
  seedNode("P", "a");
  seedNode("P", "b");
  // In the first case `--all` takes no value, so "false" is left over; ignoring it would delete
  // every node of the project against the operator's intent. The second names an existing node
  // without its flag. The others place the extra word before, after or without flags.
  struct Case {
    std::vector<std::string> args;
    std::string word;
  } cases[] = {
      {{"discover", "delete", "node", "--project", "P", "--all", "false"}, "false"},
      {{"discover", "delete", "node", "--project", "P", "a"}, "a"},
      {{"vault", "list", "extra", "--output", "json"}, "extra"},
      {{"discover", "get", "projects", "--output", "json", "now"}, "now"},
      {{"utils", "buildVersionKV", "x"}, "x"},
  };
  for (const auto& c : cases) {
    auto r = kv.Run(c.args);
    EXPECT_EQ(r.status, 1) << c.word;
    EXPECT_EQ(r.out, "") << c.word;
    // Only the first two words are compared, so for "discover delete node" this matches the
    // beginning of the longer usage line.
    EXPECT_NE(r.err.find("USAGE:\n   kvctl " + c.args[0] + " " + c.args[1]), std::string::npos) << r.err;
    std::string last = "unexpected argument '" + c.word + "'\n";
    // Fatal, because with a shorter text the subtraction below would wrap around and substr would
    // throw.
    ASSERT_GT(r.err.size(), last.size());
    EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << r.err;
  }
  EXPECT_TRUE(sim.Requests().empty());
  // Checks the stored nodes as well as the request log: both must still be there.
  EXPECT_EQ(nodeCount(), 2u);
}

}  // namespace
