// Names the appliance keeps, completed in a real bash through the hidden
// entry: from the stand-in with the current session, and nothing at all
// when the appliance is down, silent or the session is missing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "appliance-sim/inventory_state.hpp"
#include "cli/raw_peer.hpp"
#include "cli/transform_fixture.hpp"
#include "base/process.hpp"

namespace {

using transform_test::Transform;

class CompletionNames : public Transform {
 protected:
  // Each line of `words` completed as bash would; one answer line each.
  base::ProcessResult complete(const std::vector<std::string>& words) {
    std::string script = "source " KVCTL_BUILD_DIR "/reference/kvctl.bash\n"
                         "c() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _kvctl;"
                         " echo \"${COMPREPLY[*]}\"; }\n";
    for (const auto& w : words) script += "c " KVCTL_BINARY " " + w + "\n";
    return base::RunProcess(base::ProcessSpec({"bash", "--norc", "--noprofile", "-c", script})
                                .Env("HOME", kv.home())
                                .Out(base::Stream::Capture)
                                .Err(base::Stream::Capture));
  }
};

TEST_F(CompletionNames, NamesFromTheApplianceForTheFlagsThatTakeThem) {
  seedNode("P", "web-1");
  seedNode("P", "db-1");
  seedNode("my project", "other");
  seedProfile("P", "tomcat-profile", "linux");
  createVault("ssh-main", "sshkey", {{"sshkey", "KEY"}});
  createVault("pw-main", "password", {{"username", "u"}, {"password", "p"}});

  auto r = complete({
      "discover get nodes --project ''",
      "discover get nodes --project m",
      "discover delete node --project P --node ''",
      "discover check connection --project=P --node w",
      "transform getDockerfile --project P --profileName t",
      "vault delete --name ''",
      "discover add node --vault ssh",
      "discover start-discover node --node ''",  // no project given yet: nothing to ask
  });
  ASSERT_TRUE(r.ok()) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "P my\\ project\n"
            "my\\ project\n"
            "web-1 db-1\n"
            "web-1\n"
            "tomcat-profile\n"
            "ssh-main pw-main\n"
            "ssh-main\n"
            "\n");

  // The entry itself: one name a line, and no trace in help or the manual.
  auto names = kv.Run({"__complete", "projects"});
  EXPECT_EQ(names.status, 0);
  EXPECT_EQ(names.out, "P\nmy project\n");
  EXPECT_EQ(names.err, "");
  EXPECT_EQ(kv.Run({"--help"}).out.find("__complete"), std::string::npos);
  EXPECT_EQ(harness::ReadText(KVCTL_BUILD_DIR "/reference/kvctl.1").find("__complete"), std::string::npos);
}

// A shell shows what it offers: a name with a control character in it
// (C1 and DEL too) is left out.
TEST_F(CompletionNames, NamesWithControlCharactersAreNotOffered) {
  seedNode("ok", "a");
  seedNode("csi\xc2\x9b" "2J", "b");
  seedNode("del\x7f", "c");
  seedNode("esc\x1b]0;t\x07", "d");
  auto names = kv.Run({"__complete", "projects"});
  EXPECT_EQ(names.status, 0);
  EXPECT_EQ(names.out, "ok\n");
}

TEST_F(CompletionNames, SilentWhenTheApplianceCannotAnswer) {
  seedNode("P", "web-1");
  const std::vector<std::string> words = {"discover get nodes --project ''", "vault delete --name ''"};

  // A peer that takes the connection and never answers: given up after 2 s.
  rawpeer::SilentListener silentPeer;
  kv.WriteSession(silentPeer.Url(), sim.Token());
  kv.killAfterMs = 6000;
  auto silent = kv.Run({"__complete", "projects"}, {{"KV_DEBUG", "true"}});
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.out, "");
  EXPECT_EQ(silent.err, "");

  sim.Stop();
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  auto down = complete(words);
  EXPECT_EQ(down.out, "\n\n");
  EXPECT_EQ(down.err, "");

  harness::Kvctl nobody;  // no session file
  auto none = nobody.Run({"__complete", "projects"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out + none.err, "");
}

}  // namespace
