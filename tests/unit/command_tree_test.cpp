// The tree the families' tables build: what a mistake in a table would break.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "commands/command_tree.hpp"
#include "commands/value_hints.hpp"

namespace {

std::vector<std::string> flagSpellings(const cli::Command& c) {
  std::vector<std::string> names;
  for (const auto& f : c.flags) {
    names.push_back(f.name);
    names.insert(names.end(), f.aliases.begin(), f.aliases.end());
  }
  return names;
}

// A group runs nothing and lists something; a command runs; a name listed
// twice leaves the second unreachable; a flag spelled twice, or spelled like
// the built-in help, is never parsed into the one the action reads.
TEST(CommandTree, EveryRowIsReachableAndRunsOrLists) {
  cli::App app = commands::BuildApp("kvctl", "");
  size_t leaves = 0;
  std::function<void(const cli::Command&)> visit = [&](const cli::Command& c) {
    SCOPED_TRACE(c.Path());
    if (c.parent) {
      EXPECT_EQ(c.parent->Path() + " " + c.name, c.Path());
      EXPECT_FALSE(c.usage.empty());
      EXPECT_NE(static_cast<bool>(c.action), !c.subcommands.empty());
    }
    std::set<std::string> children;
    for (const auto& s : c.subcommands) {
      EXPECT_EQ(s->parent, &c);
      EXPECT_TRUE(children.insert(s->name).second) << "listed twice: " << s->name;
      EXPECT_NE(s->name, "help");
      EXPECT_NE(s->name, "h");
    }
    std::set<std::string> flags;
    for (const auto& n : flagSpellings(c)) {
      EXPECT_TRUE(flags.insert(n).second) << "flag spelled twice: " << n;
      EXPECT_NE(n, "help");
      EXPECT_NE(n, "h");
    }
    if (c.action) ++leaves;
    for (const auto& s : c.subcommands) visit(*s);
  };
  visit(*app.root);
  EXPECT_GT(leaves, 60u);
}

// `login` is `utils login` under the root: one definition, two places.
TEST(CommandTree, LoginAtTheRootIsUtilsLogin) {
  cli::App app = commands::BuildApp("kvctl", "");
  const cli::Command* root = nullptr;
  const cli::Command* utils = nullptr;
  for (const auto& c : app.root->subcommands) {
    if (c->name == "login") root = c.get();
    if (c->name == "utils") {
      for (const auto& s : c->subcommands) {
        if (s->name == "login") utils = s.get();
      }
    }
  }
  ASSERT_NE(root, nullptr);
  ASSERT_NE(utils, nullptr);
  EXPECT_EQ(app.root->subcommands.front().get(), root);
  EXPECT_EQ(root->usage, utils->usage);
  EXPECT_EQ(root->description, utils->description);
  EXPECT_EQ(flagSpellings(*root), flagSpellings(*utils));
  EXPECT_TRUE(root->action && utils->action);
}

// What a flag says of its value, "no hint" included, stands; only a flag
// that said nothing takes the default of its name.
TEST(ValueHints, AFlagsOwnHintBeatsTheDefaultOfItsName) {
  using cli::Flag;
  using H = cli::ValueHint;
  cli::Command root("kvctl", "");
  root.Leaf("given", "u",
            {Flag::Text("node", "host").Hint(H::None), Flag::Text("output", "file").Hint(H::File),
             Flag::Text("osType", "kinds").Choices({"a", "b"}), Flag::Text("project", "p")},
            [](cli::Context&) { return cli::Ok(); });
  root.Group("group", "g").Leaf("plain", "u", {Flag::Text("node", "n"), Flag::Text("output", "o")},
                                 [](cli::Context&) { return cli::Ok(); });
  commands::AnnotateValues(root);
  const cli::Command& given = *root.subcommands[0];
  const cli::Command& plain = *root.subcommands[1]->subcommands[0];
  struct Case {
    const cli::Command& command;
    const char* flag;
    H hint;
    std::vector<std::string> choices;
  } cases[] = {
      {given, "node", H::None, {}},
      {given, "output", H::File, {}},
      {given, "osType", H::None, {"a", "b"}},
      {given, "project", H::Project, {}},
      {plain, "node", H::Node, {}},
      {plain, "output", H::None, {"json", "table"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.name + " --" + c.flag);
    const cli::Flag* f = c.command.FindFlag(c.flag);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->hint, c.hint);
    EXPECT_EQ(f->choices, c.choices);
  }
}

}  // namespace
