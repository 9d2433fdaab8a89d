// transform local list and build: prepared directories on the buildbox, the
// container engine run directly (a stand-in `docker` first on PATH records
// its arguments and working directory) and the two build reports.
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "cli/transform_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using transform_test::ojson;
using transform_test::Transform;

// This is a fixed absolute path on the real machine, outside kvctl's temporary home, so whatever a
// test creates here has to be removed again.
const std::string kBase = "/opt/.kv-tools/data/transform/prepare/";
const std::string kLinuxReports = "/api/transform-service-linux/localBuildTransformActions";
const std::string kWindowsReports = "/api/transform-service-windows/localBuildTransformActions";

// Two 32-bit values at eight hex digits each give 16 characters, and the 17th byte of the buffer
// holds the terminator. Leading zeros are kept, so the length does not vary.
std::string randomHex() {
  std::random_device rd;
  char buf[17];
  std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
  return buf;
}

// Extends the logged-in fixture with real directories below kBase and a docker script that records
// how it was called. The user id ties these together: it is written to the session, it names the
// directory that nodeDir() builds on, and it tells TearDown() what to delete.
class LocalBuild : public Transform {
 protected:
  void SetUp() override {
    Transform::SetUp();
    // The artifact base is fixed; each test works in a user directory of its own.
    user = "kvtest-" + randomHex();
    std::error_code ec;
    fs::create_directories(kBase + user, ec);
    // A machine where this path cannot be created skips the tests instead of failing them. SetUp
    // returns here, so the script and PATH are not set.
    if (ec) GTEST_SKIP() << "cannot create " << kBase << user << ": " << ec.message();
    // The session carries the user id the artifact directory is named after.
    harness::WriteText(kv.home() + "/.korvel/config.json",
                       R"({"id":")" + user + R"(","server":")" + sim.BaseUrl() + R"(","token":")" + sim.Token() + "\"}");
    bin = kv.home() + "/bin";
    fs::create_directory(bin);
    record = kv.home() + "/docker-record";
    // The script writes its working directory and then one argument per line, replacing the record
    // of any earlier run. In "build -t web:latest ." the third argument, $3, is the tag. The exit
    // status is 0 unless a test sets DOCKER_EXIT.
    harness::WriteText(bin + "/docker",
                       "#!/bin/sh\n"
                       "{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$DOCKER_RECORD\"\n"
                       "echo \"Successfully built $3\"\n"
                       "echo 'engine diagnostics' >&2\n"
                       "exit ${DOCKER_EXIT:-0}\n");
    fs::permissions(bin + "/docker", fs::perms::owner_all);
    // The script's directory comes first so that it is found before an engine installed on the
    // machine; the system directories stay for everything else.
    kv.env["PATH"] = bin + ":/usr/sbin:/usr/bin:/sbin:/bin";
    kv.env["DOCKER_RECORD"] = record;
  }
  void TearDown() override {
    std::error_code ec;
    // With an empty user this path would be kBase itself, and remove_all would delete the
    // artifacts of everyone on the machine. The error code keeps a failed removal from throwing.
    if (!user.empty()) fs::remove_all(kBase + user, ec);
    for (const auto& p : cleanup) fs::remove_all(p, ec);
  }

  // A prepared directory `ageSeconds` old.
  std::string prepare(const std::string& dir, const std::string& name, long ageSeconds) {
    std::string path = dir + "/" + name;
    fs::create_directories(path);
    // The age is set after the directory is made, because creating it stamps the current time. An
    // age of 600 dates it ten minutes back, so the order of creation in a test does not matter.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
    return path;
  }
  std::string nodeDir(const std::string& node) { return kBase + user + "/" + node; }

  // What the stand-in engine saw: working directory, then its arguments.
  std::vector<std::string> engineRun() {
    std::vector<std::string> lines;
    // No record means that the engine was never started, which is how tests check that nothing was
    // built.
    if (!fs::exists(record)) return lines;
    std::string text = harness::ReadText(record), line;
    for (char c : text) {
      // Only a line that ends in a newline is kept; the script ends each one that way, so nothing
      // is lost at the end.
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    return lines;
  }

  std::string user, bin, record;
  // Paths outside the user's own directory, which TearDown() would otherwise leave behind.
  std::vector<std::string> cleanup;
};

TEST_F(LocalBuild, NewestPreparedDirectoryOfTheLastProfileIsBuiltAndReported) {
  // The same name is seeded twice on different nodes. The later profile has to win, so the search
  // must happen below n1 and not below "elsewhere".
  seedProfile("P", "Api:V2", "linux", {{"h1", "elsewhere"}});
  std::string profile = seedProfile("P", "Api:V2", "linux", {{"h1", "n1"}});
  // The colon is dropped from the profile name to give the directory prefix: "Api:V2" looks for
  // "ApiV2".
  prepare(nodeDir("n1"), "ApiV2-older", 600);
  std::string newest = prepare(nodeDir("n1"), "ApiV2-newer", 30);
  // These two are newer than the expected directory but have the wrong prefix or the wrong node,
  // so choosing by age alone would fail.
  prepare(nodeDir("n1"), "Other-newest", 1);
  prepare(nodeDir("elsewhere"), "ApiV2-wrong-node", 0);

  auto r = kv.Run({"transform", "local", "build", "--project", "'P'", "--profileName", "'Api:V2'"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ℹ Looking for transform artifacts in: " + nodeDir("n1") + "\n");
  // The tag is the name in lower case. It already holds a colon, so no ":latest" is added, unlike
  // the names without one in the tests below.
  EXPECT_EQ(engineRun(), (std::vector<std::string>{newest, "build", "-t", "api:v2", "."}));
  EXPECT_NE(r.err.find("INFO: Following directories are available for transform on this linux buildbox\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("INFO: Building profile directory: " + newest + "\n"), std::string::npos) << r.err;
  // The engine's standard output ends the run on stderr; its own stderr is dropped.
  EXPECT_TRUE(r.err.ends_with("\nSuccessfully built api:v2\n\n")) << r.err;
  EXPECT_EQ(r.err.find("engine diagnostics"), std::string::npos);

  auto reports = requests("POST", kLinuxReports);
  ASSERT_EQ(reports.size(), 2u);
  ojson started = ojson::parse(reports[0].body), finished = ojson::parse(reports[1].body);
  EXPECT_EQ(started["message"], "Started building");
  EXPECT_EQ(finished["message"], "Finished Building");
  EXPECT_EQ(started["profileId"], profile);
  // Both reports carry one action id, which is what joins the start of a build to its end.
  EXPECT_EQ(started["actionId"], finished["actionId"]);
  std::string id = started["actionId"];
  EXPECT_EQ(id.size(), 36u);
  // In the 8-4-4-4-12 form of a UUID, index 14 follows 8 + 1 + 4 + 1 characters and holds the
  // version digit, here 4 for a random one.
  EXPECT_EQ(id[14], '4') << id;
  EXPECT_FALSE(started.contains("stderr"));
  EXPECT_EQ(started["createdAt"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(started["statusCode"], 0);

  // A second build is a new action.
  kv.Run({"transform", "local", "build", "--project", "P", "--profileName", "Api:V2"});
  auto again = requests("POST", kLinuxReports);
  // The requests of both builds are counted together, two for each, so index 2 is the start report
  // of the second build.
  ASSERT_EQ(again.size(), 4u);
  EXPECT_NE(ojson::parse(again[2].body)["actionId"], id);
}

TEST_F(LocalBuild, ProfileDirectoryIsBuiltWithoutReports) {
  seedProfile("P", "Web App", "linux", {{"h1", "n1"}});
  // The space in the path checks that the directory reaches the engine whole, as its working
  // directory.
  std::string dir = kv.home() + "/my build";
  fs::create_directory(dir);
  auto r = kv.Run({"transform", "local", "build", "--project", "P", "--profileName", "Web App", "--profileDirectory",
                   dir});
  EXPECT_EQ(r.status, 0) << r.err;
  // For the tag the space is removed, the letters are lowered and ":latest" is added: "Web App"
  // becomes "webapp:latest".
  EXPECT_EQ(engineRun(), (std::vector<std::string>{dir, "build", "-t", "webapp:latest", "."}));
  EXPECT_TRUE(requests("POST", "/api/transform-service-").empty());
  // The whole of stderr is compared, so with a directory given there are no INFO lines about a
  // search.
  EXPECT_EQ(r.err, "Successfully built webapp:latest\n\n");
}

TEST_F(LocalBuild, FailedBuildIsReportedEndedAndFailsTheCommand) {
  seedProfile("P", "web", "linux", {{"h1", "n1"}});
  prepare(nodeDir("n1"), "web-1", 5);
  auto r = kv.Run({"transform", "local", "build", "--project", "P", "--profileName", "web"}, {{"DOCKER_EXIT", "3"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.ends_with(" docker build failed: exit status 3\n")) << r.err;
  // Where the engine says why, it is shown before the failure.
  EXPECT_NE(r.err.find("\nengine diagnostics\n"), std::string::npos) << r.err;
  // The closing report is sent after a failed build as well, so the action does not stay open.
  EXPECT_EQ(requests("POST", kLinuxReports).size(), 2u);

  // An engine that cannot be started at all fails the same way.
  fs::remove(bin + "/docker");
  // PATH is cut down to the directory the script was just removed from, so an engine installed on
  // the machine cannot be found instead.
  auto missing = kv.Run({"transform", "local", "build", "--project", "P", "--profileName", "web"},
                        {{"PATH", bin}});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("docker build could not be started: start docker: no such file or directory"),
            std::string::npos)
      << missing.err;
}

TEST_F(LocalBuild, ProfilesThatAreNotFoundOrNotLinuxOrWindowsBuildNothing) {
  // The profile's type is "Linux" with a capital letter, which matches neither "linux" nor
  // "windows". The prepared directory below exists, yet it must not be built.
  seedProfile("P", "Cap", "Linux", {{"h1", "n1"}});
  prepare(nodeDir("n1"), "Cap-1", 5);
  auto cap = kv.Run({"transform", "local", "build", "--project", "P", "--profileName", "Cap"});
  EXPECT_EQ(cap.status, 0);
  // The path after "in:" is empty because no directory was worked out for this type.
  EXPECT_EQ(cap.out,
            "ℹ Looking for transform artifacts in: \n"
            "✗ No local transform artifacts found. This command only works on the buildbox machine after a transform "
            "has been triggered.\n");
  EXPECT_NE(cap.err.find("INFO: No transform profiles found for profile: Cap in the project P\n"), std::string::npos);

  auto none = kv.Run({"transform", "local", "build", "--project", "P", "--profileName", "nosuch"});
  EXPECT_EQ(none.out, "✗ Profile 'nosuch' not found in project 'P'.\n");

  // With KV_IN_AUTOMATION set, the result is expected on standard output after "OUTPUT:", with no
  // newline at the end.
  auto noDir = kv.Run({"transform", "local", "list", "--project", "P", "--profileName", "Cap"},
                      {{"KV_IN_AUTOMATION", "true"}});
  EXPECT_TRUE(noDir.out.ends_with("OUTPUT: No transform profiles found for profile: Cap in the project P")) << noDir.out;

  EXPECT_TRUE(engineRun().empty());
  EXPECT_TRUE(requests("POST", "/api/transform-service-").empty());
}

TEST_F(LocalBuild, ListShowsPreparedDirectoriesNewestFirst) {
  seedProfile("P", "web", "linux", {{"h1", "n1"}});
  // The older directory is created first, so a listing in order of creation would come out the
  // wrong way round.
  std::string older = prepare(nodeDir("n1"), "web-1", 60);
  std::string newer = prepare(nodeDir("n1"), "web-2", 2);
  auto r = kv.Run({"transform", "local", "list", "--project", "P", "--profileName", "web"});
  EXPECT_EQ(r.status, 0);
  size_t first = r.err.find("INFO: " + newer + "\n"), second = r.err.find("INFO: " + older + "\n");
  // Both positions are checked before they are compared: npos is the largest value, so a missing
  // older line would otherwise pass as coming second.
  ASSERT_NE(first, std::string::npos) << r.err;
  ASSERT_NE(second, std::string::npos) << r.err;
  EXPECT_LT(first, second);

  auto automated = kv.Run({"transform", "local", "list", "--project", "P", "--profileName", "web"},
                          {{"KV_IN_AUTOMATION", "true"}});
  EXPECT_TRUE(automated.out.ends_with("OUTPUT: Following directories are available for transform on this linux buildbox"))
      << automated.out;
  // In automation mode stderr stays empty, so the INFO lines with the directories are not printed
  // there.
  EXPECT_EQ(automated.err, "");
  EXPECT_TRUE(engineRun().empty());
}

TEST_F(LocalBuild, WindowsBoxesAreFoundInTheBaseAndReportedToTheirService) {
  std::string profile = seedProfile("P", "win", "windows", {{"h1", "n1"}});
  // A windows box lies directly in the base, with the user id as the start of its name and no node
  // level. It is therefore outside the directory that TearDown() removes and has to be added to
  // cleanup.
  std::string box = prepare(kBase, user + ".kv-tr-box", 0);
  cleanup.push_back(box);
  auto r = kv.Run({"transform", "local", "build", "--project", "P", "--profileName", "win"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The path is put together again because prepare() adds a slash to kBase, which already ends in
  // one, so box contains a double slash.
  EXPECT_EQ(engineRun(), (std::vector<std::string>{kBase + user + ".kv-tr-box", "build", "-t", "win:latest", "."}));
  auto reports = requests("POST", kWindowsReports);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(ojson::parse(reports[1].body)["profileId"], profile);
  EXPECT_TRUE(requests("POST", kLinuxReports).empty());
}

TEST_F(LocalBuild, UsageWhenProjectOrProfileIsMissing) {
  const std::string list = "Usage: kvctl transform local list --project=<project> --profileName=<profile>\n";
  const std::string build =
      "Usage: kvctl transform local build --project=<project> --profileName=<profile> [--profileDirectory=<dir>]\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The third case passes two quote characters, which count as an empty project once they are
  // stripped. The fourth shows that a profile directory does not replace the profile name.
  for (const Case& c : {Case{{"list", "--project", "P"}, list}, Case{{"list", "--profileName", "web"}, list},
                        Case{{"build", "--project", "''", "--profileName", "web"}, build},
                        Case{{"build", "--project", "P", "--profileDirectory", "/tmp"}, build}}) {
    std::vector<std::string> args = {"transform", "local"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = kv.Run(args);
    // Missing arguments print the usage text on standard output and still exit with 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_TRUE(engineRun().empty());
}

}  // namespace
