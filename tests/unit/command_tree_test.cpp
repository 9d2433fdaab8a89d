// The tree the families' tables build: what a mistake in a table would break.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "commands/command_tree.hpp"
#include "commands/value_hints.hpp"
#include "base/files.hpp"
#include "base/strings.hpp"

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

// The `spans` of a piece of the table, in their order.
std::vector<std::string> codeSpans(const std::string& text) {
  std::vector<std::string> spans;
  std::vector<std::string> pieces = base::Split(text, '`');
  for (size_t i = 1; i < pieces.size(); i += 2) spans.push_back(pieces[i]);
  return spans;
}

// The command paths the README's command table names. A span names one
// path by its leading words ("discover local --node H"), a last word
// "a/b" names each of them, and "group <kind>" names the commands of the
// group that the row lists as single `words`.
std::set<std::string> readmeCommands(const std::string& readme) {
  std::set<std::string> paths;
  size_t from = readme.find("\n## Commands\n");
  if (from == std::string::npos) return paths;
  size_t to = readme.find("\n## ", from + 1);
  std::string section = readme.substr(from, to - from);
  for (const std::string& line : base::Split(section, '\n')) {
    std::vector<std::string> cells = base::Split(line, '|');
    if (line.rfind("| `", 0) != 0 || cells.size() < 3) continue;
    for (const std::string& span : codeSpans(cells[1])) {
      std::vector<std::string> words;
      bool byKind = false;
      for (const std::string& w : base::Split(span, ' ')) {
        if (w.empty() || w[0] == '-' || w[0] == '[') break;
        if (w[0] == '<') {
          byKind = true;
          break;
        }
        words.push_back(w);
      }
      if (words.empty()) continue;
      std::string last = words.back();
      words.pop_back();
      std::string head;
      for (const std::string& w : words) head += w + " ";
      if (byKind) {
        for (const std::string& kind : codeSpans(cells[2])) {
          if (kind.find(' ') == std::string::npos) paths.insert(head + last + " " + kind);
        }
        continue;
      }
      for (const std::string& alternative : base::Split(last, '/')) paths.insert(head + alternative);
    }
  }
  return paths;
}

// A command a reader cannot find in the README's table is one they never
// learn about: every command of the tree has its row.
TEST(CommandTree, EveryCommandHasItsRowInTheReadme) {
  base::FileRead readme = base::ReadWholeFile(KVCTL_README);
  ASSERT_EQ(readme.error, "");
  std::set<std::string> documented = readmeCommands(readme.content);
  ASSERT_FALSE(documented.empty());
  cli::App app = commands::BuildApp("kvctl", "");
  std::function<void(const cli::Command&, const std::string&)> visit = [&](const cli::Command& c,
                                                                           const std::string& path) {
    if (c.action) {
      EXPECT_TRUE(documented.count(path)) << "no row in the README's command table: " << path;
    }
    for (const auto& s : c.subcommands) visit(*s, path.empty() ? s->name : path + " " + s->name);
  };
  visit(*app.root, "");
}

}  // namespace
