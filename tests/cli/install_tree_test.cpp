// The installed tree as an operator gets it: `cmake --install` into a
// scratch prefix, the program, its manual page read with man(1), and bash
// completion driven in a real bash.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <set>

#include "cli/harness.hpp"
#include "commands/command_tree.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"

namespace {

namespace fs = std::filesystem;

// Collects paths relative to root, so a file at root/bin/kvctl becomes "bin/kvctl". Directories
// are skipped, so an empty one goes unnoticed; the sorted set makes the result independent of the
// order in which the file system lists entries.
std::set<std::string> filesUnder(const std::string& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) out.insert(fs::relative(e.path(), root).string());
  }
  return out;
}

// What completion offers after a group, as the tree has it: its commands in
// help order, then help.
std::string commandsOf(const std::string& group) {
  cli::App app = commands::BuildApp("kvctl", "");
  const cli::Command* c = app.root.get();
  // Descends one level per word: "discover get" goes from the root to discover and then to its
  // get.
  for (const std::string& word : base::Split(group, ' ')) {
    const cli::Command* next = nullptr;
    for (const auto& s : c->subcommands) {
      if (s->name == word) next = s.get();
    }
    if (!next) {
      // ADD_FAILURE records the failure and carries on. An ASSERT macro would not compile here,
      // since it needs a function that returns void.
      ADD_FAILURE() << "no group " << group;
      return "";
    }
    c = next;
  }
  std::string words;
  // Each name brings its own trailing space, so the closing "help" can be appended directly; a
  // group without subcommands yields just "help".
  for (const auto& s : c->subcommands) words += s->name + " ";
  return words + "help";
}

// Installs afresh for each test, since gtest builds a new fixture and runs SetUp every time; a
// test can therefore change its prefix without disturbing the others.
class InstallTree : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix = scratch.home() + "/prefix";
    // The build folder must already hold a finished build, as the install step only copies. A
    // fatal failure in SetUp keeps the test body from running against a half-filled prefix.
    auto r = base::RunProcess(base::ProcessSpec({"cmake", "--install", KVCTL_BUILD_DIR, "--prefix", prefix})
                                  .Out(base::Stream::Capture)
                                  .Err(base::Stream::Capture));
    ASSERT_TRUE(r.ok()) << r.error << r.out << r.err;
  }
  // Runs the script in a bash without startup files and with the installed bin folder first in
  // PATH, so the user's own completions and any other kvctl stay out of the result.
  base::ProcessResult bash(const std::string& script) {
    return base::RunProcess(base::ProcessSpec({"bash", "--norc", "--noprofile", "-c", script})
                                .Env("PATH", prefix + "/bin:/usr/bin:/bin")
                                .Env("HOME", scratch.home())
                                .Out(base::Stream::Capture)
                                .Err(base::Stream::Capture));
  }
  harness::Kvctl scratch;  // only for its temporary folder
  std::string prefix;
};

TEST_F(InstallTree, PutsEachFileInItsConventionalPlace) {
  // The comparison is for the exact set, so a file that is installed unexpectedly fails the test
  // just as a missing one does.
  EXPECT_EQ(filesUnder(prefix), (std::set<std::string>{
                                    "bin/kvctl",
                                    "share/bash-completion/completions/kvctl",
                                    "share/doc/kvctl/changelog.gz",
                                    "share/doc/kvctl/copyright",
                                    "share/fish/vendor_completions.d/kvctl.fish",
                                    "share/man/man1/kvctl.1.gz",
                                    "share/zsh/site-functions/_kvctl",
                                }));
  auto v = base::RunProcess(base::ProcessSpec({prefix + "/bin/kvctl", "--version"}).Out(base::Stream::Capture));
  EXPECT_EQ(v.out, "YELT CLI version 2.1.8\n");

  // A package's prefix: zsh's vendor folder, everything under DESTDIR.
  std::string dest = scratch.home() + "/dest";
  // CMake puts DESTDIR in front of the prefix, so this lands in dest/usr and the machine's real
  // /usr is not touched.
  auto r = base::RunProcess(base::ProcessSpec({"cmake", "--install", KVCTL_BUILD_DIR, "--prefix", "/usr"})
                                .Env("DESTDIR", dest)
                                .Out(base::Stream::Capture)
                                .Err(base::Stream::Capture));
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_TRUE(fs::exists(dest + "/usr/share/zsh/vendor-completions/_kvctl"));
  EXPECT_TRUE(fs::exists(dest + "/usr/bin/kvctl"));
}

// Every command of the tree, with its flags, is in the page, and man(1)
// renders it without a warning.
TEST_F(InstallTree, ManualPageCoversTheTreeAndRendersCleanly) {
  // The wide MANWIDTH keeps long command paths and the footer on one line, which the searches
  // below depend on; cat as the pager keeps man from waiting for a key.
  auto page = base::RunProcess(base::ProcessSpec({"man", "--warnings", "-l", prefix + "/share/man/man1/kvctl.1.gz"})
                                   .Env("MANWIDTH", "200")
                                   .Env("MANPAGER", "cat")
                                   .Env("LC_ALL", "C.UTF-8")
                                   .Out(base::Stream::Capture)
                                   .Err(base::Stream::Capture));
  ASSERT_TRUE(page.ok()) << page.error << page.err;
  // man can exit with 0 despite formatting warnings, so the empty error stream is what proves a
  // clean rendering.
  EXPECT_EQ(page.err, "");
  cli::App app = commands::BuildApp("kvctl", "");
  size_t checked = 0;
  // A std::function rather than a plain lambda, because the body calls itself by name.
  std::function<void(const cli::Command&)> visit = [&](const cli::Command& c) {
    if (c.parent) {
      // The newline after the path makes it end its line, so a longer path that starts with the
      // same words cannot satisfy the search. The root has no parent and is passed over.
      EXPECT_NE(page.out.find("   " + c.Path() + "\n"), std::string::npos) << c.Path();
      for (const auto& f : c.flags) {
        std::string name = (f.name.size() == 1 ? "-" : "--") + f.name;
        EXPECT_NE(page.out.find(name), std::string::npos) << c.Path() << " " << name;
      }
      ++checked;
    }
    for (const auto& s : c.subcommands) visit(*s);
  };
  visit(*app.root);
  // Guards against a walk that visits little or nothing and would then pass without having checked
  // the page.
  EXPECT_GT(checked, 70u);
  // The release date stands in the page's footer.
  EXPECT_TRUE(std::regex_search(page.out, std::regex("\\n\\s*kvctl 2\\.1\\.8\\s+20[0-9]{2}-[0-9]{2}-[0-9]{2}\\s+KVCTL\\(1\\)")))
      << page.out.substr(page.out.size() - 300);
  for (const char* section : {"ENVIRONMENT", "FILES", "EXIT STATUS", "KV_CA_FILE", "KRB5CCNAME", "KV_CONFIG"}) {
    EXPECT_NE(page.out.find(section), std::string::npos) << section;
  }
}

TEST_F(InstallTree, BashCompletesCommandsFlagsAndValues) {
  // The words are pasted into the script as shell text: '' becomes an empty last word, as when the
  // cursor follows a space. A lone = is a word of its own because bash splits the command line
  // there before completion sees it.
  struct Case {
    std::string words, want;
  } cases[] = {
      {"kvctl di", "discover"},
      {"kvctl discover get ''", commandsOf("discover get")},
      {"kvctl help vault cr", "create"},
      {"kvctl vault list --", "--vaultId --output --help"},
      {"kvctl vault list -out", "-output"},
      {"kvctl vault list --output ''", "json table"},
      {"kvctl vault list --output = t", "table"},
      {"kvctl --output j", "json"},
      {"kvctl discover local --osType ''", "linux windows"},
      {"kvctl transform getProfiles --output table --pro", "--project"},
      {"kvctl discover add project --fileName " + prefix + "/share/man/man1/kv", prefix + "/share/man/man1/kvctl.1.gz"},
      {"kvctl discover local --out-dir " + prefix + "/s", prefix + "/share"},
      {"kvctl discover get error-logs --output " + prefix + "/bin/", prefix + "/bin/kvctl"},
      {"kvctl vault create aws --vaultname ''", ""},
  };
  // c stands in for readline: it fills COMP_WORDS, points COMP_CWORD at the last word and calls
  // the completion function. For "kvctl di" the index is 1 and the printed reply is "discover". An
  // empty reply still prints a line, so output and cases stay aligned.
  std::string script = "source " + prefix + "/share/bash-completion/completions/kvctl\n"
                       "complete -p kvctl\n"
                       "c() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _kvctl;"
                       " echo \"${COMPREPLY[*]}\"; }\n";
  for (const auto& c : cases) script += "c " + c.words + "\n";
  auto r = bash(script);
  ASSERT_TRUE(r.ok()) << r.error << r.err;
  EXPECT_EQ(r.err, "");
  // The output of complete -p comes first and shows that sourcing the script registered the
  // function.
  std::string want = "complete -F _kvctl kvctl\n";
  for (const auto& c : cases) want += c.want + "\n";
  EXPECT_EQ(r.out, want);
}

// fish's own completion engine over the installed script; zsh's compsys
// needs a terminal, so there the script runs with compadd and _files
// standing in and the words they are handed are checked.
TEST_F(InstallTree, FishAndZshCompleteFromTheSameTree) {
  std::string fishScript = "source " + prefix + "/share/fish/vendor_completions.d/kvctl.fish\n";
  for (const char* line : {"kvctl vault li", "kvctl vault list --output ", "kvctl discover local --os",
                           "kvctl discover local --osType=w"}) {
    // complete -C prints the candidates for the given line, one per line; the == marks where one
    // answer ends and the next begins.
    fishScript += std::string("complete -C'") + line + "'\necho ==\n";
  }
  auto fish = base::RunProcess(base::ProcessSpec({"fish", "--no-config", "-c", fishScript})
                                   .Env("HOME", scratch.home())
                                   .Out(base::Stream::Capture)
                                   .Err(base::Stream::Capture));
  ASSERT_TRUE(fish.ok()) << fish.error << fish.err;
  EXPECT_EQ(fish.out, "list\n==\njson\ntable\n==\n--osType\n==\n--osType=windows\n==\n");

  // t sets words and CURRENT as zsh's completion system would; zsh arrays count from 1, so $#words
  // is the index of the last word.
  std::string zshScript = "compadd() { print -r -- \"$*\"; }\n_files() { print -r -- \"files $*\"; }\n"
                          "source " + prefix + "/share/zsh/site-functions/_kvctl >/dev/null\n"
                          "t() { words=(\"$@\"); CURRENT=$#words; _kvctl; }\n"
                          "t kvctl vault ''\nt kvctl vault list --output ''\nt kvctl vault list --o\n"
                          "t kvctl discover add project --fileName ''\nt kvctl vault list --output=t\n";
  auto zsh = base::RunProcess(base::ProcessSpec({"zsh", "-f", "-c", zshScript})
                                  .Out(base::Stream::Capture)
                                  .Err(base::Stream::Capture));
  ASSERT_TRUE(zsh.ok()) << zsh.error << zsh.err;
  EXPECT_EQ(zsh.err, "");
  EXPECT_EQ(zsh.out,
            "-- " + commandsOf("vault") + "\n"
            "-P  -- json table\n"
            "-- --vaultId --output --help -h\n"
            "files \n"
            "-P --output= -- json table\n");
}

}  // namespace
