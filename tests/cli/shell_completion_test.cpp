// Appliance names completed as an operator gets them: the installed tree,
// bash with bash-completion, zsh with compinit and fish, each an
// interactive shell on a terminal (tmux) typing a line and pressing Tab,
// against the stand-in; names with blanks, quotes and letters beyond ASCII.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "appliance-sim/inventory_state.hpp"
#include "cli/harness.hpp"
#include "cli/transform_fixture.hpp"
#include "base/process.hpp"

namespace {

namespace fs = std::filesystem;
using transform_test::Transform;

// One interactive shell on a tmux terminal of its own (own socket, no
// configuration), ended with the test.
class Terminal {
 public:
  Terminal(const std::string& dir, const std::string& shellLine) : socket_(dir + "/tmux.sock") {
    ok_ = tmux({"-f", "/dev/null", "new-session", "-d", "-x", "200", "-y", "50", shellLine}).ok();
  }
  ~Terminal() { tmux({"kill-server"}); }
  bool ok() const { return ok_; }

  void Type(const std::string& text) { tmux({"send-keys", "-t", "0", "-l", text}); }
  void Keys(const std::string& keys) { tmux({"send-keys", "-t", "0", keys}); }
  std::string Screen() { return tmux({"capture-pane", "-p", "-J", "-t", "0"}).out; }

  // Waits until the screen holds `text`; returns the last screen either way.
  std::string WaitFor(const std::string& text, int ms = 15000) {
    std::string screen;
    for (int waited = 0; waited < ms; waited += 50) {
      screen = Screen();
      if (screen.find(text) != std::string::npos) return screen;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return screen;
  }

  // Clears the line (end of line, kill back to its start: the same keys in
  // all three shells) and the screen, again until only the prompt is left:
  // a shell still busy with the last Tab may miss the first keys.
  void ClearLine() {
    for (int waited = 0; waited < 10000; waited += 50) {
      if (waited % 1000 == 0) {
        Keys("C-e");
        Keys("C-u");
        Keys("C-l");
      }
      std::string screen = Screen();
      std::erase_if(screen, [](char c) { return c == '\n' || c == ' '; });
      if (screen == "READY>") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The line typed so far, completed with Tab (twice when `list`); the
  // screen once `want` shows, then the line is cleared at a fresh prompt.
  std::string Complete(const std::string& line, const std::string& want, bool list = false) {
    Type(line);
    Keys("Tab");
    if (list) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Keys("Tab");
    }
    std::string screen = WaitFor(want);
    ClearLine();
    return screen;
  }

 private:
  base::ProcessResult tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-u", "-S", socket_});
    return base::RunProcess(base::ProcessSpec(std::move(args))
                                .Env("LANG", "C.UTF-8")
                                .Out(base::Stream::Capture)
                                .Err(base::Stream::Capture));
  }
  std::string socket_;
  bool ok_ = false;
};

class ShellCompletion : public Transform {
 protected:
  void SetUp() override {
    Transform::SetUp();
    prefix = kv.home() + "/prefix";
    auto r = base::RunProcess(base::ProcessSpec({"cmake", "--install", KVCTL_BUILD_DIR, "--prefix", prefix})
                                  .Out(base::Stream::Capture)
                                  .Err(base::Stream::Capture));
    ASSERT_TRUE(r.ok()) << r.err;
    for (const auto& [project, alias] : std::vector<std::pair<std::string, std::string>>{
             {"Demo Project", "web 1"}, {"Demo Project", "db-1"}, {"Café Zürich", "Łódź-1"},
             {"it's \"quoted\"", "q-1"}}) {
      seedNode(project, alias);
    }
    seedProfile("Demo Project", "Web API", "linux");
  }
  // The environment of an operator's login: nothing of the test's own.
  std::string env() const {
    return "env -i HOME=" + kv.home() + " PATH=" + prefix + "/bin:/usr/bin:/bin TERM=xterm-256color LANG=C.UTF-8 ";
  }
  std::string file(const std::string& name, const std::string& text) const {
    std::string path = kv.home() + "/" + name;
    harness::WriteText(path, text);
    return path;
  }
  size_t projectLookups() { return sim.Requests("GET", "/api/core-engine/v1/nodes/waves").size(); }

  struct Case {
    std::string typed, shown;
  };
  // Every case typed at the shell's prompt; each must show its completed line.
  void expectCompletions(Terminal& t, const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      std::string screen = t.Complete(c.typed, "READY>" + c.shown);
      EXPECT_NE(screen.find("READY>" + c.shown), std::string::npos) << "typed: " << c.typed << "\n" << screen;
    }
  }
  std::string prefix;
};

// What the three shells share: a unique name inserted as one quoted word,
// inside a quote the operator opened, and node and profile names of a
// project whose name holds a blank however it was typed.
const std::vector<std::pair<std::string, std::string>> kLines = {
    {"kvctl discover get nodes --project Dem", "kvctl discover get nodes --project Demo\\ Project "},
    {"kvctl discover get nodes --project Caf", "kvctl discover get nodes --project Café\\ Zürich "},
    {"kvctl discover get nodes --project it", "kvctl discover get nodes --project it\\'s\\ \\\"quoted\\\" "},
    {"kvctl discover delete node --project \"Demo Project\" --node we",
     "kvctl discover delete node --project \"Demo Project\" --node web\\ 1 "},
    {"kvctl discover delete node --project Demo\\ Project --node d",
     "kvctl discover delete node --project Demo\\ Project --node db-1 "},
    {"kvctl discover delete node --project 'Café Zürich' --node Ł",
     "kvctl discover delete node --project 'Café Zürich' --node Łódź-1 "},
    {"kvctl transform getDockerfile --project \"Demo Project\" --profileName We",
     "kvctl transform getDockerfile --project \"Demo Project\" --profileName Web\\ API "},
};

TEST_F(ShellCompletion, BashWithBashCompletion) {
  ASSERT_TRUE(fs::exists("/usr/share/bash-completion/bash_completion")) << "bash-completion is not installed";
  // bash-completion loads kvctl's file itself on the first Tab, from the
  // data folders it searches (/usr/local/share first when none are set).
  std::string rc = file("bashrc", "source /usr/share/bash-completion/bash_completion\nPS1='READY>'\n");
  Terminal t(kv.home(), env() + "XDG_DATA_DIRS=" + prefix + "/share:/usr/share bash --noprofile --rcfile " + rc + " -i");
  ASSERT_TRUE(t.ok());
  ASSERT_NE(t.WaitFor("READY>").find("READY>"), std::string::npos) << t.Screen();

  std::vector<Case> cases;
  for (const auto& [typed, shown] : kLines) cases.push_back({typed, shown});
  // After an opening quote the name completes inside it, and the quote closes.
  cases.push_back({"kvctl discover get nodes --project \"Dem", "kvctl discover get nodes --project \"Demo Project\" "});
  cases.push_back({"kvctl discover get nodes --project 'Caf", "kvctl discover get nodes --project 'Café Zürich' "});
  cases.push_back({"kvctl discover delete node --project Demo\\ Project --node \"we",
                   "kvctl discover delete node --project Demo\\ Project --node \"web 1\" "});
  expectCompletions(t, cases);

  // Double Tab lists every name, and the list comes from one look-up.
  sim.ClearRequests();
  std::string screen = t.Complete("kvctl discover get nodes --project ", "Demo\\ Project", true);
  EXPECT_NE(screen.find("Café\\ Zürich"), std::string::npos) << screen;
  EXPECT_NE(screen.find("it\\'s\\ \\\"quoted\\\""), std::string::npos) << screen;
  EXPECT_EQ(projectLookups(), 1u);
}

TEST_F(ShellCompletion, ZshWithCompinit) {
  // compinit finds _kvctl in the prefix's site-functions, as zsh's own
  // fpath holds /usr/local/share/zsh/site-functions.
  std::string dir = kv.home() + "/zdot";
  fs::create_directories(dir);
  harness::WriteText(dir + "/.zshrc", "fpath=(" + prefix + "/share/zsh/site-functions $fpath)\n"
                                      "autoload -Uz compinit && compinit -u -d " + dir + "/zcompdump\n"
                                      "PS1='READY>'\nunsetopt beep\n");
  Terminal t(kv.home(), env() + "ZDOTDIR=" + dir + " zsh -i");
  ASSERT_TRUE(t.ok());
  ASSERT_NE(t.WaitFor("READY>").find("READY>"), std::string::npos) << t.Screen();

  std::vector<Case> cases;
  for (const auto& [typed, shown] : kLines) cases.push_back({typed, shown});
  cases.push_back({"kvctl discover get nodes --project \"Dem", "kvctl discover get nodes --project \"Demo Project\" "});
  // A flag's fixed values still complete: the program is still found.
  cases.push_back({"kvctl vault list --output t", "kvctl vault list --output table "});
  expectCompletions(t, cases);
}

TEST_F(ShellCompletion, Fish) {
  std::string conf = file("config.fish", "set -g fish_complete_path " + prefix +
                                             "/share/fish/vendor_completions.d $fish_complete_path\n"
                                             "function fish_prompt; echo -n 'READY>'; end\n"
                                             "set -g fish_greeting ''\n");
  Terminal t(kv.home(), env() + "XDG_CONFIG_HOME=" + kv.home() + "/xdg fish -C 'source " + conf + "'");
  ASSERT_TRUE(t.ok());
  ASSERT_NE(t.WaitFor("READY>").find("READY>"), std::string::npos) << t.Screen();

  std::vector<Case> cases;
  for (const auto& [typed, shown] : kLines) cases.push_back({typed, shown});
  expectCompletions(t, cases);
}

// Where an install under /usr/local puts the fish file is a folder that
// fish itself reads on a Debian login, where XDG_DATA_DIRS is not set.
TEST_F(ShellCompletion, FishReadsTheFolderOfALocalInstall) {
  std::string dest = kv.home() + "/dest";
  auto r = base::RunProcess(base::ProcessSpec({"cmake", "--install", KVCTL_BUILD_DIR, "--prefix", "/usr/local"})
                                .Env("DESTDIR", dest)
                                .Out(base::Stream::Capture)
                                .Err(base::Stream::Capture));
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_TRUE(fs::exists(dest + "/etc/fish/completions/kvctl.fish"));
  EXPECT_TRUE(fs::exists(dest + "/usr/local/share/zsh/site-functions/_kvctl"));
  EXPECT_TRUE(fs::exists(dest + "/usr/local/share/bash-completion/completions/kvctl"));

  auto fish = base::RunProcess(base::ProcessSpec({"env", "-i", "HOME=" + kv.home(), "PATH=/usr/bin:/bin", "fish",
                                                  "-c", "string join \\n -- $fish_complete_path"})
                                   .Out(base::Stream::Capture)
                                   .Err(base::Stream::Capture));
  ASSERT_TRUE(fish.ok()) << fish.err;
  EXPECT_NE(fish.out.find("/etc/fish/completions\n"), std::string::npos) << fish.out;
  EXPECT_EQ(fish.out.find("/usr/local/share/fish"), std::string::npos) << fish.out;
}

}  // namespace
