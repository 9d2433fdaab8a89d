// KV_CONFIG: one session file per appliance. Login writes the file it
// names (owner-only, whole or not at all), and every command, the
// completion's name look-ups included, reads it; ~/.korvel stays untouched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "appliance-sim/appliance.hpp"
#include "cli/harness.hpp"

namespace {

namespace fs = std::filesystem;

mode_t modeOf(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

class SeveralAppliances : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(a.Start(), 0);
    ASSERT_GT(b.Start(), 0);
  }
  harness::RunResult login(const sim::Appliance& sim, const std::string& config) {
    return kv.Run({"login", "--username", "admin@korvel.local", "--password", sim::Options{}.password, "--server",
                   sim.BaseUrl()},
                  {{"KV_CONFIG", config}});
  }
  sim::Appliance a, b;
  harness::Kvctl kv;
};

TEST_F(SeveralAppliances, EachSessionFileServesItsOwnAppliance) {
  const std::string fileA = kv.home() + "/sessions/a.json";  // folder missing: created owner-only
  const std::string fileB = kv.home() + "/b.json";
  ASSERT_EQ(login(a, fileA).status, 0);
  auto lb = login(b, fileB);
  ASSERT_EQ(lb.status, 0) << lb.err;

  EXPECT_FALSE(fs::exists(kv.home() + "/.korvel"));
  EXPECT_EQ(modeOf(fileA), 0600u);
  EXPECT_EQ(modeOf(fileB), 0600u);
  EXPECT_EQ(modeOf(kv.home() + "/sessions"), 0700u);
  EXPECT_EQ(nlohmann::json::parse(harness::ReadText(fileA))["server"], a.BaseUrl());
  EXPECT_EQ(nlohmann::json::parse(harness::ReadText(fileB))["server"], b.BaseUrl());

  a.ClearRequests();
  b.ClearRequests();
  for (const auto& [file, sim, other] : {std::tuple{fileA, &a, &b}, std::tuple{fileB, &b, &a}}) {
    auto r = kv.Run({"discover", "get", "projects"}, {{"KV_CONFIG", file}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim->Requests("GET", "/api/core-engine/v1/nodes/waves").size(), 1u);
    EXPECT_EQ(sim->Requests("GET", "/api/core-engine/v1/nodes/waves").at(0).Header("token"), sim->Token());
    EXPECT_TRUE(other->Requests().empty());
    sim->ClearRequests();

    // The completion's look-ups ask the same appliance.
    auto names = kv.Run({"__complete", "projects"}, {{"KV_CONFIG", file}});
    EXPECT_EQ(names.status, 0);
    EXPECT_EQ(sim->Requests("GET", "/api/core-engine/v1/nodes/waves").size(), 1u);
    EXPECT_TRUE(other->Requests().empty());
    sim->ClearRequests();

    // So does the description line.
    auto help = kv.Run({}, {{"KV_CONFIG", file}});
    EXPECT_NE(help.out.find("@" + sim->BaseUrl() + ", session"), std::string::npos) << help.out;
  }

  // Without it, the default file; none here.
  auto none = kv.Run({"discover", "get", "projects"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("ERROR: Not Logged in open " + kv.home() + "/.korvel/config.json"), std::string::npos)
      << none.err;
  // A named file that is missing is named.
  auto missing = kv.Run({"discover", "get", "projects"}, {{"KV_CONFIG", kv.home() + "/nope.json"}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("Not Logged in open " + kv.home() + "/nope.json"), std::string::npos) << missing.err;
}

TEST_F(SeveralAppliances, TheNamedFileIsReplacedWholeAndNeverThroughALink) {
  const std::string file = kv.home() + "/s.json";
  chmod(kv.home().c_str(), 0755);
  ASSERT_EQ(login(a, file).status, 0);
  const std::string first = harness::ReadText(file);
  chmod(file.c_str(), 0644);
  ASSERT_EQ(login(b, file).status, 0);
  EXPECT_NE(harness::ReadText(file), first);
  EXPECT_EQ(modeOf(file), 0600u);
  // The operator's own folder keeps its mode.
  EXPECT_EQ(modeOf(kv.home()), 0755u);
  // No temporary file is left beside it.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(kv.home())) ++entries;
  EXPECT_EQ(entries, 1u);

  // A link at the named path is refused, and its target stays as it was.
  const std::string target = kv.home() + "/target";
  harness::WriteText(target, "keep");
  const std::string link = kv.home() + "/link.json";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  auto r = login(a, link);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("refusing " + link + ": it is a symbolic link"), std::string::npos) << r.err;
  EXPECT_EQ(harness::ReadText(target), "keep");
}

// A bulk run's children read the same file: the one host's tool comes
// from the appliance KV_CONFIG names, with that session's token.
TEST_F(SeveralAppliances, BulkChildrenUseTheNamedSession) {
  const std::string file = kv.home() + "/a.json";
  ASSERT_EQ(login(a, file).status, 0);
  // The default session names the other appliance.
  ASSERT_EQ(kv.Run({"login", "--username", "admin@korvel.local", "--password", sim::Options{}.password, "--server",
                    b.BaseUrl()})
                .status,
            0);
  b.ClearRequests();
  const std::string inv = kv.home() + "/inventory.csv";
  harness::WriteText(inv, "osType,host,username,secret\nwindows,win1,administrator,pw\n");
  a.ClearRequests();
  auto r = kv.Run({"discover", "local", "--inventory", inv, "--out-dir", kv.home() + "/out"},
                  {{"KV_CONFIG", file}});
  EXPECT_EQ(r.status, 1);  // win1 cannot be reached
  EXPECT_NE(r.err.find("Host 1 of 1"), std::string::npos) << r.err;
  auto downloads = a.Requests("POST", "/api/v0/user/kvtool/download");
  auto gets = a.Requests("GET", "/api/v0/user/kvtool/download");
  downloads.insert(downloads.end(), gets.begin(), gets.end());
  ASSERT_FALSE(downloads.empty()) << r.err;
  EXPECT_EQ(downloads[0].Header("token"), a.Token());
  EXPECT_TRUE(b.Requests().empty());
}

}  // namespace
