// `patch appliance`: stop, load, back up, retag, start.
#include <gtest/gtest.h>

#include <regex>

#include "cli/appliance_fixture.hpp"

namespace {

using appliance_test::ApplianceHost;
using appliance_test::readFile;
namespace fs = std::filesystem;

// The compose file text installed before each test. core-engine appears in an image and in a
// label, so a retag can be seen to reach both; public/proxy sits outside the numbered registry
// account, so --all can be seen to pass it by.
const char* const kInstalled =
    "services:\n"
    "  db-service:\n"
    "    image: 482910376154.registry.example/db-service:7.0\n"
    "  license-service:\n"
    "    image: 482910376154.registry.example/license-service:1.0\n"
    "  core-engine:\n"
    "    image: 482910376154.registry.example/core-engine:4.1.0\n"
    "    labels: [x/core-engine:keep]\n"
    "  webapp:\n"
    "    image: 482910376154.registry.example/webapp:1.0\n"
    "  report-service:\n"
    "    image: 482910376154.registry.example/report-service:2.0\n"
    "  proxy:\n"
    "    image: public/proxy:1\n";

// Puts an installed appliance on the fake host: a compose file, the pointer file that leads the
// command to it, and an image archive in the bundle. The bundle gets no compose file here; a test
// of --all that needs one writes it.
class AppliancePatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The target ends in a slash and the join below adds another, so installed holds a double
    // slash. Expected command lines are built from that same string and must match it exactly.
    target = host.base + "/inst/";
    fs::create_directories(target);
    installed = target + "/kvctl-compose.yaml";
    harness::WriteText(installed, kInstalled);
    host.WritePointer(target);
    harness::WriteText(host.bundle + "/containers.tar", "images");
  }
  // The underscore in the prefix keeps kvctl-compose.yaml itself out, so an empty result means no
  // backup was taken.
  std::vector<fs::path> backups() const {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(target)) {
      if (e.path().filename().string().starts_with("kvctl-compose.yaml_")) found.push_back(e.path());
    }
    return found;
  }
  ApplianceHost host;
  std::string target, installed;
};

const char* const kCompose =
    ">>>> docker compose is installed with:\n Docker Compose version v9.9.9\n\n";

// Standard output is compared whole here, so an extra, missing or moved line fails; the other
// tests search for parts of it.
TEST_F(AppliancePatch, ServiceFlagRetagsEveryLineOfThatService) {
  auto r = host.Run({"patch", "appliance", "--core-engine", "4.2.1"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string composeRun = "compose compose -f " + installed;
  EXPECT_EQ(r.out, std::string(kCompose) + composeRun + " down\n>>>> Appliance stopped\n" +
                       ">>>> New docker images loaded\n>>>> Original compose.yaml file backup done\n"
                       ">>>> Patching for core-engine completed\n" +
                       kCompose + composeRun + " up -d\n>>>> Application is started\n");
  // Searching with the tag, 17 characters in all, avoids the bare service key above the image. The
  // second replacement takes 19 characters, closing bracket included, so the label line is
  // expected to end right after 4.2.1.
  std::string expected = kInstalled;
  expected.replace(expected.find("core-engine:4.1.0"), 17, "core-engine:4.2.1");
  expected.replace(expected.find("x/core-engine:keep]"), 19, "x/core-engine:4.2.1");
  EXPECT_EQ(readFile(installed), expected);

  auto b = backups();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_TRUE(std::regex_match(b[0].filename().string(),
                               std::regex(R"(kvctl-compose\.yaml_\d{4}_\d{2}_\d{2}-\d{2}-\d{2}-\d{2})")))
      << b[0];
  EXPECT_EQ(readFile(b[0].string()), kInstalled);
  // The exact list proves that images load before the backup is made and that sudo runs nothing
  // else. kvctl-compose.yaml_ is 19 characters long, so substr(19) leaves the timestamp.
  EXPECT_EQ(host.Commands("sudo"),
            (std::vector<std::string>{"sudo docker load -i containers.tar",
                                      "sudo cp -- " + installed + " " + installed + "_" +
                                          b[0].filename().string().substr(19)}));
}

// Five tags differ in the bundle, yet two may land. db-service and license-service keep their
// versions, public/proxy lies outside the account, and report-service is set twice: the flag
// writes 9.9, then the bundle's 2.1 replaces it.
TEST_F(AppliancePatch, AllAppliesChangedImagesExceptProtectedOnes) {
  std::string bundle = kInstalled;
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"db-service:7.0", "db-service:8.0"},
           {"license-service:1.0", "license-service:1.1"},
           {"webapp:1.0", "webapp:1.5"},
           {"report-service:2.0", "report-service:2.1"},
           {"public/proxy:1", "public/proxy:2"}}) {
    bundle.replace(bundle.find(from), from.size(), to);
  }
  // Two images the run must report and pass over: the registry port gives the first a second
  // colon, and newcomer has no line in the installed file to retag.
  bundle += "  registry-port:\n    image: 482910376154.registry.example:5000/port-service:1\n"
            "  newcomer:\n    image: 482910376154.registry.example/newcomer:1\n";
  harness::WriteText(host.bundle + "/kvctl-compose.yaml", bundle);

  auto r = host.Run({"patch", "appliance", "--skip-load-container", "--all", "--report-service", "9.9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(">>>> As selected, skipped the container loading operation\n"
                       ">>>> Original compose.yaml file backup done\n"
                       ">>>> Patching for report-service completed\n"
                       "Creating tbd.txt \n>>>> Patching for all services completed\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(">>>> Application is started\n"), std::string::npos);

  // Flag first, then the bundle's tag for the same service.
  std::string expected = kInstalled;
  expected.replace(expected.find("webapp:1.0"), 10, "webapp:1.5");
  expected.replace(expected.find("report-service:2.0"), 18, "report-service:2.1");
  EXPECT_EQ(readFile(installed), expected);
  EXPECT_FALSE(fs::exists(host.bundle + "/tbd.txt"));

  EXPECT_NE(r.err.find("Invalid line format in tbd.txt: "
                       "482910376154.registry.example:5000/port-service:1\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Old tag not found for image 482910376154.registry.example/newcomer in " + installed),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(std::regex_search(r.err, std::regex(R"((^|\n)\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} Invalid line)")));
  EXPECT_TRUE(host.Commands("sudo").size() == 1u);  // the backup only
}

// Equal tags leave nothing to apply, so no warning about the scratch file or an old tag may
// appear. A failed image load is printed but does not end the run: backup and patching still
// follow, with status 0.
TEST_F(AppliancePatch, AllWithIdenticalBundleChangesNothing) {
  harness::WriteText(host.bundle + "/kvctl-compose.yaml", kInstalled);
  fs::remove(host.bundle + "/containers.tar");
  host.Stub("docker", "[ \"$1\" = load ] && exit 1");
  auto r = host.Run({"patch", "appliance", "--all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(">>>> Appliance stopped\n>>>> Failed to load container\n"
                       ">>>> Original compose.yaml file backup done\n"
                       "Creating tbd.txt \n>>>> Patching for all services completed\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(readFile(installed), kInstalled);
  EXPECT_FALSE(fs::exists(host.bundle + "/tbd.txt"));
  EXPECT_EQ(r.err.find("tbd.txt"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Old tag"), std::string::npos) << r.err;
}

// The reverse of the default selection: with the account set to public, proxy moves to 2 while
// webapp stays at 1.0 despite its new tag in the bundle.
TEST_F(AppliancePatch, AllTakesOnlyLinesOfTheConfiguredRegistryAccount) {
  std::string bundle = kInstalled;
  bundle.replace(bundle.find("webapp:1.0"), 10, "webapp:1.5");
  bundle.replace(bundle.find("public/proxy:1"), 14, "public/proxy:2");
  harness::WriteText(host.bundle + "/kvctl-compose.yaml", bundle);
  auto r = host.Run({"patch", "appliance", "--skip-load-container", "--all"}, {{"KV_REGISTRY_ACCOUNT", "public"}});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected = kInstalled;
  expected.replace(expected.find("public/proxy:1"), 14, "public/proxy:2");
  EXPECT_EQ(readFile(installed), expected);
}

// Both flags are given so that neither way of retagging can act before the missing pointer file
// ends the run.
TEST_F(AppliancePatch, WithoutRootPointerFileTheProcessEndsBeforeAnyFileChanges) {
  fs::remove_all(host.hostRoot + "/root/.appliance");
  auto r = host.Run({"patch", "appliance", "--core-engine", "4.2.1", "--all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Appliance config file doesn't present stat " + host.hostRoot +
                       "/root/.appliance/system.config: no such file or directory\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex(R"(\d{2}:\d{2}:\d{2} open .*/root/\.appliance/system\.config: no such file or directory\n$)")))
      << r.err;
  EXPECT_EQ(readFile(installed), kInstalled);
  EXPECT_TRUE(backups().empty());
  EXPECT_EQ(r.out.find("Application is started"), std::string::npos);
}

// The missing compose file is reported on standard output first; opening the scratch file that was
// therefore not made then ends the run with status 1, before the installed file is touched.
TEST_F(AppliancePatch, AllWithoutBundleComposeFileEndsOnTheMissingScratchFile) {
  auto r = host.Run({"patch", "appliance", "--skip-load-container", "--all"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Creating tbd.txt \n>>>> Failed to sed\nopen kvctl-compose.yaml: no such file or directory\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("Failed to open tbd.txt file: open tbd.txt: no such file or directory"), std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(installed), kInstalled);
}

// The compose file is rewritten by rename, yet keeps the mode the operator
// gave it, whether one service is re-tagged or the bundle's tags applied.
TEST_F(AppliancePatch, RewrittenComposeFileKeepsItsMode) {
  std::string bundle = kInstalled;
  bundle.replace(bundle.find("webapp:1.0"), 10, "webapp:1.5");
  harness::WriteText(host.bundle + "/kvctl-compose.yaml", bundle);
  // The cases run in order on one installed file and their edits add up, so both new tags are
  // looked for after the loop. 0664 is a telling mode: a file newly created under a umask of 022
  // would lose the group write bit.
  struct Case {
    std::vector<std::string> args;
    fs::perms mode;
  } cases[] = {
      {{"patch", "appliance", "--skip-load-container", "--all"}, fs::perms(0640)},
      {{"patch", "appliance", "--skip-load-container", "--core-engine", "4.2.1"}, fs::perms(0664)},
  };
  for (const auto& c : cases) {
    fs::permissions(installed, c.mode);
    auto r = host.Run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::status(installed).permissions() & fs::perms::all, c.mode) << c.args.back();
  }
  EXPECT_NE(readFile(installed).find("webapp:1.5"), std::string::npos);
  EXPECT_NE(readFile(installed).find("core-engine:4.2.1"), std::string::npos);
}

}  // namespace
