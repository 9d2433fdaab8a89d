// discover local up to the SSH connection: options, secrets, the tool
// cache and its download from the stand-in appliance.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "appliance-sim/appliance.hpp"
#include "appliance-sim/offline_state.hpp"
#include "cli/harness.hpp"
#include "cli/offline_support.hpp"
#include "cli/raw_peer.hpp"
#include "base/base64.hpp"

namespace {

using harness::Kvctl;
namespace fs = std::filesystem;

constexpr const char* kDownload = "/api/v0/user/kvtool/download";

class OfflineLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(sim.Start(), 0);
    ASSERT_TRUE(offline_support::MakeToolArchives(kv.home() + "/pack"));
    linuxTool = harness::ReadText(kv.home() + "/pack/tools.tar.gz");
    node = "127.0.0.1:" + std::to_string(rawpeer::ClosedPort());
  }
  void cacheLinuxTool() {
    fs::create_directories(kv.home() + "/.korvel");
    harness::WriteText(kv.home() + "/.korvel/tools.tar.gz", linuxTool);
  }
  harness::RunResult local(const std::string& os, std::map<std::string, std::string> env = {},
                           std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"discover", "local", "--osType", os, "--node", node, "--userName", "op"};
    args.insert(args.end(), extra.begin(), extra.end());
    return kv.Run(args, env);
  }

  sim::Appliance sim;
  Kvctl kv;
  std::string linuxTool, node;
};

TEST_F(OfflineLocal, RefusesAnOsTypeOtherThanLinuxOrWindows) {
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  for (const char* os : {"Linux", "", "aix"}) {
    auto r = local(os);
    EXPECT_EQ(r.status, 1) << os;
    EXPECT_NE(r.err.find("INFO: ************* Korvel - Starting Offline discovery tool *************\n"), std::string::npos);
    EXPECT_TRUE(r.err.ends_with("ERROR: Please enter valid OS Type - 'linux' or 'windows'\n")) << r.err;
  }
  EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(OfflineLocal, WithoutSessionOrCachedToolSaysWhereToPutIt) {
  const std::string home = kv.home();
  auto r = local("linux", {{"KV_DEBUG", "true"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("DEBUG: No login config found; a cached discovery tool is required (no appliance access).\n"),
            std::string::npos) << r.err;
  EXPECT_TRUE(r.err.ends_with(" offline discovery tool not found locally and not logged in — run 'kvctl login', "
                              "or place tools.tar.gz at " + home + "/.korvel/\n")) << r.err;

  r = local("windows");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with(" could not obtain winkvtoolpy.zip: winkvtoolpy.zip not found locally and not logged "
                              "in — run 'kvctl login', or place winkvtoolpy.zip at " + home + "/.korvel/winkvtoolpy.zip\n"))
      << r.err;
}

TEST_F(OfflineLocal, LinuxToolIsDownloadedOnceThenTakenFromTheCache) {
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  sim::SetOfflineTool(sim, "linux", linuxTool);
  auto r = local("linux", {}, {"--password", "pw"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("INFO: Offline discovery tool does not exist locally, downloading from YELT portal\n"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("ERROR: unable to connect:  ssh: connect to " + node + ": "), std::string::npos) << r.err;
  EXPECT_EQ(kv.ReadHomeFile(".korvel/tools.tar.gz"), linuxTool);
  auto gets = sim.Requests("GET", kDownload);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].Header("kvostype"), "linux");
  EXPECT_EQ(gets[0].Header("token"), sim.Token());
  EXPECT_EQ(gets[0].Header("content-type"), "application/json");

  r = local("linux", {{"KV_DEBUG", "true"}}, {"--password", "pw"});
  EXPECT_NE(r.err.find("DEBUG: Offline discovery tool exists locally, skipping download\n"), std::string::npos);
  EXPECT_EQ(sim.Requests("GET", kDownload).size(), 1u);
}

TEST_F(OfflineLocal, DownloadsThatAreNoArchiveAreNotCached) {
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  // Longer than the 200 bytes shown, with white space to trim at its start.
  const std::string body = "\n  {\"status\":false,\"message\":\"" + std::string(300, 'x') + "\"}";
  sim.InjectFault("GET", kDownload, 500, body);
  struct Case {
    const char* os;
    std::string message;
    const char* cached;
  };
  const std::vector<Case> cases = {
      {"linux", "appliance did not return a gzip archive: ", ".korvel/tools.tar.gz"},
      {"windows", "could not obtain winkvtoolpy.zip: appliance did not return a zip: ", ".korvel/winkvtoolpy.zip"},
  };
  for (const auto& c : cases) {
    auto r = local(c.os);
    EXPECT_EQ(r.status, 1) << c.os;
    EXPECT_TRUE(r.err.ends_with(" " + c.message + body.substr(3, 197) + "\n")) << r.err;
    EXPECT_FALSE(kv.ReadHomeFile(c.cached).has_value()) << c.os;
  }
}

// The cache holds only archives that read through to their end: a cut-off
// cached tool is fetched again, a cut-off download is never cached.
TEST_F(OfflineLocal, OnlyWholeToolArchivesEnterOrStayInTheCache) {
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  ASSERT_TRUE(offline_support::MakeToolArchives(kv.home() + "/pack", "normal", "windows"));
  const std::string windowsTool = harness::ReadText(kv.home() + "/pack/winkvtoolpy.zip");
  struct Case {
    const char* os;
    std::string whole;
    const char* cached;
    size_t cutAt;
  };
  // A zip cut inside its central directory, or just before its end record,
  // still reads entry by entry.
  const std::vector<Case> cases = {
      {"linux", linuxTool, ".korvel/tools.tar.gz", linuxTool.size() / 2},
      {"windows", windowsTool, ".korvel/winkvtoolpy.zip", windowsTool.size() / 2},
      {"windows", windowsTool, ".korvel/winkvtoolpy.zip", windowsTool.find("PK\x01\x02") + 30},
      {"windows", windowsTool, ".korvel/winkvtoolpy.zip", windowsTool.rfind("PK\x05\x06")}};
  for (const auto& c : cases) {
    ASSERT_LT(c.cutAt, c.whole.size());
    const std::string cut = c.whole.substr(0, c.cutAt);
    const std::string path = kv.home() + "/" + c.cached;
    fs::remove(path);
    // A cut-off download: nothing under the cached name, no temporary file left.
    sim::SetOfflineTool(sim, c.os, cut);
    auto r = local(c.os, {}, {"--password", "pw"});
    EXPECT_EQ(r.status, 1) << c.os;
    EXPECT_NE(r.err.find("the downloaded tool is not a complete archive: "), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path)) << c.os;
    for (const auto& e : fs::directory_iterator(kv.home() + "/.korvel")) {
      EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
    }

    // A cut-off cached tool: one info line, removed, fetched again whole.
    harness::WriteText(path, cut);
    sim::SetOfflineTool(sim, c.os, c.whole);
    const size_t before = sim.Requests("GET", kDownload).size();
    r = local(c.os, {}, {"--password", "pw"});
    EXPECT_NE(r.err.find("INFO: Cached tool " + path + " is damaged ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("); removing it and downloading it again\n"), std::string::npos) << r.err;
    EXPECT_EQ(sim.Requests("GET", kDownload).size(), before + 1) << c.os;
    EXPECT_EQ(harness::ReadText(path), c.whole) << c.os;
  }
}

TEST_F(OfflineLocal, WindowsZipIsCachedAndTheWindowsStepReportsItsError) {
  kv.WriteSession(sim.BaseUrl(), sim.Token());
  ASSERT_TRUE(offline_support::MakeToolArchives(kv.home() + "/pack", "normal", "windows"));
  const std::string windowsTool = harness::ReadText(kv.home() + "/pack/winkvtoolpy.zip");
  sim::SetOfflineTool(sim, "windows", windowsTool);
  auto r = local("windows", {{"KV_DEBUG", "true"}}, {"--password", "pw"});
  EXPECT_NE(r.err.find("INFO: Downloading winkvtoolpy.zip from the appliance ...\n"), std::string::npos) << r.err;
  const std::string zip = kv.home() + "/.korvel/winkvtoolpy.zip";
  EXPECT_NE(r.err.find("DEBUG: Saved winkvtoolpy.zip (" + std::to_string(windowsTool.size()) + " bytes) to " + zip + "\n"),
            std::string::npos) << r.err;
  EXPECT_EQ(harness::ReadText(zip), windowsTool);
  struct stat st {};
  ASSERT_EQ(stat(zip.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  auto gets = sim.Requests("GET", kDownload);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0].Header("kvostype"), "windows");
  // Whatever the Windows step says, the run must not end as a success.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.find("INFO: Saved: "), std::string::npos) << r.err;
}

TEST_F(OfflineLocal, UnreachableApplianceEndsTheDownload) {
  kv.WriteSession("http://127.0.0.1:" + std::to_string(rawpeer::ClosedPort()), "t0ken");
  auto r = local("linux");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: Get \"http://127.0.0.1:"), std::string::npos) << r.err;
  EXPECT_FALSE(kv.ReadHomeFile(".korvel/tools.tar.gz").has_value());
  r = local("windows");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(" could not obtain winkvtoolpy.zip: Get \"http://127.0.0.1:"), std::string::npos) << r.err;
}

TEST_F(OfflineLocal, PasswordThenEnvironmentThenBase64Secret) {
  cacheLinuxTool();
  const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\nnot a key\n-----END OPENSSH PRIVATE KEY-----\n";
  struct Case {
    const char* name;
    std::string password, env, secret;
    bool keyUsed;
  };
  const std::vector<Case> cases = {
      {"password wins", key, "pw", base::Base64Encode("pw"), true},
      {"password wins over a key", "pw", key, base::Base64Encode(key), false},
      {"environment next", "", key, base::Base64Encode("pw"), true},
      {"environment over base64", "", "pw", base::Base64Encode(key), false},
      {"base64 last", "", "", base::Base64Encode(key), true},
  };
  for (const auto& c : cases) {
    std::vector<std::string> extra;
    if (!c.password.empty()) extra = {"--password", c.password};
    extra.insert(extra.end(), {"--secret", c.secret});
    auto r = local("linux", {{"KV_OFFLINE_SECRET", c.env}, {"KV_DEBUG", "true"}}, extra);
    EXPECT_EQ(r.status, 1) << c.name;
    if (c.keyUsed) {
      EXPECT_NE(r.err.find("DEBUG: SSH Key based secret detected for node: " + node + "\n"), std::string::npos) << c.name;
      EXPECT_TRUE(r.err.ends_with("ERROR: The private key is not valid: ssh: the key could not be parsed "
                                  "(unsupported type or damaged)\n")) << c.name << "\n" << r.err;
    } else {
      EXPECT_NE(r.err.find("DEBUG: SSH password based secret detected for node: " + node + "\n"), std::string::npos)
          << c.name;
      EXPECT_NE(r.err.find("ERROR: unable to connect:  ssh: connect to " + node), std::string::npos) << c.name << r.err;
    }
  }
}

TEST_F(OfflineLocal, PortDefaultsTo22AndCleanEmptiesTheResultFolder) {
  cacheLinuxTool();
  const std::string out = kv.home() + "/results";
  fs::create_directories(out);
  harness::WriteText(out + "/result-old.tar.gz", "old");
  harness::WriteText(out + "/keep.txt", "keep");
  // Port 22 may or may not have a server here; either way no login happens.
  auto r = kv.Run({"discover", "local", "--osType", "linux", "--node", "127.0.0.1", "--userName", "op", "--password",
                   "pw", "--out-dir", out, "--clean"},
                  {{"KV_DEBUG", "true"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("INFO: Cleaned 1 previous result file(s) from " + out + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("DEBUG: Defaulting to port 22 as specific port was not provided\n"), std::string::npos);
  EXPECT_NE(r.err.find("DEBUG: Trying to connect to 127.0.0.1:22\n"), std::string::npos);
  EXPECT_NE(r.err.find("ERROR: unable to connect:  ssh: "), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out + "/result-old.tar.gz"));
  EXPECT_TRUE(fs::exists(out + "/keep.txt"));

  r = local("linux", {{"KV_DEBUG", "true"}}, {"--password", "pw"});
  EXPECT_EQ(r.err.find("Defaulting to port 22"), std::string::npos);
  EXPECT_NE(r.err.find("DEBUG: Trying to connect to " + node + "\n"), std::string::npos);
}

}  // namespace
