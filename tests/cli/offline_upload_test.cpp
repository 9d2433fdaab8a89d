// discover upload against the stand-in appliance.
#include <gtest/gtest.h>

#include <filesystem>

#include "appliance-sim/appliance.hpp"
#include "appliance-sim/offline_state.hpp"
#include "cli/harness.hpp"

namespace {

using harness::Kvctl;
namespace fs = std::filesystem;

constexpr const char* kUpload = "/api/v0/offline/discover/upload";
const std::string kGzip = std::string("\x1f\x8b\x08\x00", 4) + "linux result";
const std::string kZip = "PK\x03\x04windows result";

class OfflineUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(sim.Start(), 0);
    // A session as login writes it, with the user id the upload sends.
    fs::create_directories(kv.home() + "/.korvel");
    harness::WriteText(kv.home() + "/.korvel/config.json",
                       R"({"email":"op@korvel.local","id":"u-42","server":")" + sim.BaseUrl() +
                           R"(","sessionTimeout":43200,"success":true,"token":")" + sim.Token() + "\"}");
    dir = kv.home() + "/results";
    fs::create_directories(dir);
  }
  std::string put(const std::string& name, const std::string& content) {
    harness::WriteText(dir + "/" + name, content);
    return dir + "/" + name;
  }
  std::vector<std::string> uploaded() {
    std::vector<std::string> out;
    for (const auto& u : sim::OfflineUploads(sim)) out.push_back(fs::path(u.fileName).filename().string() + ":" + u.osType);
    return out;
  }

  sim::Appliance sim;
  Kvctl kv;
  std::string dir;
};

TEST_F(OfflineUpload, FolderSendsResultsLinuxFirstWithTheirHeaders) {
  put("tools.tar.gz", kGzip);
  put("WinKvToolPy-1.zip", kZip);
  put("result-b.zip", kZip);
  put("result-a.tar.gz", kGzip);
  put("notes.txt", "not a result");
  fs::create_directories(dir + "/result-c.tar.gz");
  auto r = kv.Run({"discover", "upload", "--dirPath", dir, "--project", "Wave 1"}, {{"KV_DEBUG", "true"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(uploaded(), (std::vector<std::string>{"result-a.tar.gz:linux", "result-b.zip:windows"}));
  for (const auto& rq : sim.Requests("POST", kUpload)) {
    EXPECT_EQ(rq.Header("offlinediscovery"), "true");
    EXPECT_EQ(rq.Header("wavename"), "Wave 1");
    EXPECT_EQ(rq.Header("kvuserid"), "u-42");
    EXPECT_EQ(rq.Header("token"), sim.Token());
  }
  auto ups = sim::OfflineUploads(sim);
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[0].content, kGzip);
  EXPECT_EQ(ups[1].content, kZip);
  EXPECT_NE(r.err.find("DEBUG: Skipping tool archive (not discovery data): WinKvToolPy-1.zip\n"), std::string::npos);
  EXPECT_NE(r.err.find("DEBUG: Skipping tool archive (not discovery data): tools.tar.gz\n"), std::string::npos);
  EXPECT_NE(r.err.find("INFO: 2  file(s) found for upload\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("INFO: Uploading discovery information to the portal " + dir + "/result-a.tar.gz\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("INFO: Offline discovery data uploaded successfully - " + dir + "/result-b.zip\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("INFO: 1 file(s) remaining\n"), std::string::npos);
  EXPECT_NE(r.err.find("INFO: 0 file(s) remaining\n"), std::string::npos);
  EXPECT_EQ(r.out, "");
  // Not on a terminal: no progress display.
  EXPECT_EQ(r.err.find("Uploading result-"), std::string::npos);
}

TEST_F(OfflineUpload, OsTypeSelectsFilesAndIsSentAsTyped) {
  put("result-a.tar.gz", kGzip);
  put("result-b.zip", kZip);
  struct Case {
    std::string osType;
    std::vector<std::string> sent;
  };
  const std::vector<Case> cases = {
      {"Linux", {"result-a.tar.gz:Linux"}},
      {"windows", {"result-b.zip:windows"}},
      {"aix", {"result-a.tar.gz:aix", "result-b.zip:aix"}},
  };
  for (const auto& c : cases) {
    sim::Appliance fresh;
    ASSERT_GT(fresh.Start(), 0);
    harness::WriteText(kv.home() + "/.korvel/config.json",
                       R"({"server":")" + fresh.BaseUrl() + R"(","token":")" + fresh.Token() + "\"}");
    auto r = kv.Run({"discover", "upload", "--osType", c.osType}, {{"UPLOADS_DIR_PATH", dir}});
    EXPECT_EQ(r.status, 0) << c.osType << r.err;
    std::vector<std::string> got;
    for (const auto& u : sim::OfflineUploads(fresh)) got.push_back(fs::path(u.fileName).filename().string() + ":" + u.osType);
    EXPECT_EQ(got, c.sent) << c.osType;
  }
}

TEST_F(OfflineUpload, NothingToUploadIsNoError) {
  put("notes.txt", "x");
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Case> cases = {
      {{}, "INFO: No .tar.gz or .zip file(s) found in " + dir + "\n"},
      {{"--osType", "Windows"}, "INFO: No .zip file(s) found in " + dir + " for --osType Windows\n"},
      {{"--osType", "linux"}, "INFO: No .tar.gz file(s) found in " + dir + " for --osType linux\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"discover", "upload", "--dirPath", dir};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = kv.Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("INFO: 0  file(s) found for upload\n"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.line)) << r.err;
  }
  EXPECT_TRUE(sim.Requests("POST", kUpload).empty());
}

TEST_F(OfflineUpload, SingleFilesAreCheckedBeforeAnyUpload) {
  const std::string zip = put("result-b.zip", kZip);
  put("tools.tar.gz", kGzip);
  put("notes.txt", "x");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--dirPath", zip, "--osType", "linux"}, "--osType linux expects a .tar.gz file, but got result-b.zip"},
      {{"--dirPath", dir + "/tools.tar.gz"}, "tools.tar.gz is a discovery-tool archive, not discovery data; refusing to upload"},
      {{"--dirPath", dir + "/notes.txt"}, "notes.txt is not a .zip or .tar.gz file"},
      {{"--dirPath", dir + "/absent.zip"}, "stat " + dir + "/absent.zip: no such file or directory"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"discover", "upload"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = kv.Run(args);
    EXPECT_EQ(r.status, 1) << c.error;
    EXPECT_TRUE(r.err.ends_with(" " + c.error + "\n")) << r.err;
  }
  EXPECT_TRUE(sim.Requests("POST", kUpload).empty());

  auto r = kv.Run({"discover", "upload", "--dirPath", zip, "--project", "P"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(uploaded(), (std::vector<std::string>{"result-b.zip:windows"}));
}

TEST_F(OfflineUpload, RefusedFilesAreCountedAndTheRestStillGoes) {
  put("result-a.tar.gz", kGzip);
  put("result-b.tar.gz", "not gzip at all");
  put("result-c.zip", kZip);
  sim::RefuseOfflineUpload(sim, "result-c.zip");
  auto r = kv.Run({"discover", "upload", "--dirPath", dir});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(uploaded(), (std::vector<std::string>{"result-a.tar.gz:linux"}));
  EXPECT_EQ(sim.Requests("POST", kUpload).size(), 3u);
  EXPECT_NE(r.err.find("INFO: " + dir + "/result-b.tar.gz  failed to upload\n"), std::string::npos) << r.err;
  size_t error = r.err.find(" ERROR: {\n");
  EXPECT_NE(error, std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\"message\": \"Uploaded file is not a linux discovery result archive\"", error), std::string::npos);
  EXPECT_TRUE(r.err.ends_with(" 2 file(s) failed to upload\n")) << r.err;

  // A success status without the success text is a failure as well.
  sim.InjectFault("POST", kUpload, 200, R"({"status":true,"message":"queued"})");
  r = kv.Run({"discover", "upload", "--dirPath", dir + "/result-a.tar.gz"}, {{"KV_IN_AUTOMATION", "true"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "OUTPUT: {\n  \"status\": true,\n  \"message\": \"queued\"\n}");
  EXPECT_TRUE(r.err.ends_with(" 1 file(s) failed to upload\n")) << r.err;
}

TEST_F(OfflineUpload, NotLoggedInStopsAtTheFirstUpload) {
  put("result-a.tar.gz", kGzip);
  fs::remove(kv.home() + "/.korvel/config.json");
  auto r = kv.Run({"discover", "upload"}, {{"UPLOADS_DIR_PATH", dir}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("INFO: 1  file(s) found for upload\n"), std::string::npos);
  EXPECT_NE(r.err.find("ERROR: Not Logged in open " + kv.home() + "/.korvel/config.json: no such file or directory\n"),
            std::string::npos) << r.err;
}

TEST_F(OfflineUpload, DefaultFolderIsUploadsInTheKorvelFolder) {
  auto r = kv.Run({"discover", "upload"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with(" stat " + kv.home() + "/.korvel/uploads: no such file or directory\n")) << r.err;
  fs::create_directories(kv.home() + "/.korvel/uploads");
  harness::WriteText(kv.home() + "/.korvel/uploads/result-h.tar.gz", kGzip);
  r = kv.Run({"discover", "upload"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(uploaded(), (std::vector<std::string>{"result-h.tar.gz:linux"}));
}

TEST_F(OfflineUpload, WaitCountsDownBetweenFilesOnly) {
  put("result-a.tar.gz", kGzip);
  put("result-b.tar.gz", kGzip);
  auto r = kv.Run({"discover", "upload", "--dirPath", dir, "-w", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\rWaiting 1 second(s) before the next file... \r\033[K");
  // In automation the pause is silent.
  r = kv.Run({"discover", "upload", "--dirPath", dir, "--wait", "1"}, {{"KV_IN_AUTOMATION", "true"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Waiting"), std::string::npos);
  EXPECT_EQ(uploaded().size(), 4u);
}

TEST_F(OfflineUpload, ProgressShowsOnATerminalAndIsWipedAfterwards) {
  put("result-a.tar.gz", kGzip + std::string(300000, 'x'));
  auto r = kv.RunOnTerminal({"discover", "upload", "--dirPath", dir}, "", "");
  EXPECT_EQ(r.status, 0) << r.out;
  size_t p = r.out.find("\rUploading result-a.tar.gz: ");
  EXPECT_NE(p, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("100%", p), std::string::npos) << r.out;
  // Wiped before the next log line, which then starts on a clean line.
  size_t done = r.out.find("INFO: Offline discovery data uploaded successfully - " + dir + "/result-a.tar.gz");
  ASSERT_NE(done, std::string::npos) << r.out;
  size_t wipe = r.out.rfind("\r\033[K", done);
  ASSERT_NE(wipe, std::string::npos) << r.out;
  EXPECT_GT(wipe, r.out.rfind("Uploading result-a.tar.gz: ", done));
  EXPECT_EQ(r.out.substr(wipe + 4, done - wipe - 4).find('%'), std::string::npos) << r.out;
}

}  // namespace
