// transform local build with the private engine: the image names it derives
// are ones the engine takes, and a failed build says why.
#include <gtest/gtest.h>

#include "cli/transform_fixture.hpp"
#include "engine/engine_fixture.hpp"

namespace {

using namespace engine_test;

class LocalBuildOnEngine : public transform_test::Transform {
 protected:
  void SetUp() override {
    Transform::SetUp();
    // Set after the base setup so that this path is the one in force when kvctl looks for the
    // engine's client.
    kv.env["PATH"] = kPath;
    kv.killAfterMs = 120000;
    EnsureBundleImages();
    dir = kv.home() + "/build";
    fs::create_directories(dir);
  }
  // Builds on a test image already in the engine, whose linked shell lets the RUN line execute
  // without a pull.
  void writeDockerfile(const std::string& run) {
    harness::WriteText(dir + "/Dockerfile", "FROM " + kWebImage + "\nRUN " + run + "\n");
  }
  std::string dir;
};

// The name is lowercased and its blank dropped or turned into a hyphen; a part after a colon
// becomes the tag, otherwise latest. "My Api:V2" gives myapi:v2, and "Shop (EU)" loses its
// brackets to give shop-eu:latest.
TEST_F(LocalBuildOnEngine, ProfileNamesBecomeImagesTheEngineTakes) {
  writeDockerfile("echo built > /built");
  struct Case {
    std::string profile, image;
  } cases[] = {{"Web App", "webapp:latest"}, {"My Api:V2", "myapi:v2"}, {"Shop (EU)", "shop-eu:latest"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.profile);
    seedProfile("P", c.profile, "linux");
    auto r = kv.Run({"transform", "local", "build", "--project", "P", "--profileName", c.profile,
                     "--profileDirectory", dir});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Successfully tagged " + c.image + "\n"), std::string::npos) << r.err;
    // Reading the file back shows that the tag names the image just built. Run is qualified
    // because the test class inherits a member of that name, which would hide the fixture's
    // function.
    EXPECT_EQ(engine_test::Run({"/usr/bin/docker", "run", "--rm", "--network", "none", c.image, "cat", "/built"}).out, "built\n");
  }
}

TEST_F(LocalBuildOnEngine, AFailedBuildShowsTheEnginesReason) {
  // The echo gives the build some output before it fails, so the order of the three messages can
  // be checked.
  writeDockerfile("echo about to fail; exit 3");
  seedProfile("P", "web", "linux");
  auto r = kv.Run({"transform", "local", "build", "--project", "P", "--profileName", "web", "--profileDirectory", dir});
  // The script's 3 appears only in the messages; kvctl itself exits with 1.
  EXPECT_EQ(r.status, 1);
  // The build's output first (as ever), then the engine's reason, then ours.
  size_t output = r.err.find("about to fail\n");
  size_t reason = r.err.find("The command '/bin/sh -c echo about to fail; exit 3' returned a non-zero code: 3\n");
  size_t failure = r.err.find("docker build failed: exit status 3\n");
  ASSERT_NE(output, std::string::npos) << r.err;
  ASSERT_NE(reason, std::string::npos) << r.err;
  ASSERT_NE(failure, std::string::npos) << r.err;
  EXPECT_LT(output, reason);
  EXPECT_LT(reason, failure);
}

}  // namespace
