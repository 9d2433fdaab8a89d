// transform createImage: profile, buildbox and registry resolution and the
// containerise request the transform service receives.
#include "cli/transform_fixture.hpp"

namespace {

using transform_test::kVault;
using transform_test::ojson;
using transform_test::Transform;

const std::string kContainerise = "/api/transform-service-linux/profiles/containerise/";

class CreateImage : public Transform {
 protected:
  // The test's own flags go after the defaults for project P, host h1 and profile web, so a flag
  // repeated in `extra` comes later on the command line.
  harness::RunResult create(std::vector<std::string> extra) {
    std::vector<std::string> args = {"transform", "createImage", "--project", "P", "--hostName", "h1",
                                     "--profileName", "web"};
    args.insert(args.end(), extra.begin(), extra.end());
    return kv.Run(args);
  }
  // The one containerise request, decoded in member order.
  ojson sent() {
    // The log is searched by prefix, so a post for whichever profile id counts. A test that runs
    // the command twice must clear the log in between, or the size check fails.
    auto got = requests("POST", kContainerise);
    EXPECT_EQ(got.size(), 1u);
    // With no request the result is a null value, so the caller's comparisons fail instead of
    // reading past an empty vector.
    return got.empty() ? ojson() : ojson::parse(got[0].body);
  }
  // Reads of single vaults by id share the kVault prefix, so the list queries are told apart by
  // their query string. The whole target is returned so that tests can check the type and limit as
  // well.
  std::vector<std::string> buildboxQueries() {
    std::vector<std::string> out;
    for (const auto& r : requests("GET", kVault)) {
      if (r.target.find("filter=buildBox") != std::string::npos) out.push_back(r.target);
    }
    return out;
  }
};

TEST_F(CreateImage, BuildsOnTheNamedBuildboxWithoutARegistry) {
  std::string profile = seedProfile("P", "web", "linux");
  createBuildbox("other", "Linux", "10.9.9.9");
  std::string box = createBuildbox("bb", "Linux");
  // No vault called reg exists in this test. The run still succeeds, because without a repository
  // name the registry vault is not needed.
  auto r = create({"--buildboxName", "bb", "--registryVaultName", "reg", "--isFinal"});
  EXPECT_EQ(r.status, 0) << r.err;
  // rfind with start 0 can match only at the beginning, so this is a starts-with check. The rest
  // of the printed answer is left open.
  EXPECT_EQ(r.out.rfind("✓ Transformation initiated successfully. Check the webapp for progress.\n{\n  \"status\": true,", 0),
            0u)
      << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(requests("POST", kContainerise)[0].path, kContainerise + profile);
  // The dump of an ordered value is compared as text, which pins member order and types too: the
  // vault holds the port as the string "2222", while the request must carry the number 2222.
  ojson body = sent();
  // No --repositoryName: no registry, nothing to upload; escrow always whole.
  EXPECT_EQ(body.dump(), R"({"buildBoxVaultId":")" + box +
                             R"(","escrow":{"username":"builder","host":"10.1.1.1","port":2222,"vaultId":")" + sshVault +
                             R"(","uploadToRegistry":false,"osType":"Linux","deleteArtifacts":false,)"
                             R"("prerequisitesCheckStatus":"success","isFinal":true}})");
  // Exactly one list query is allowed, and the profile's "linux" must have become "Linux" in it.
  EXPECT_EQ(buildboxQueries(), std::vector<std::string>(1, kVault + "?filter=buildBox&limit=999&type=Linux"));
}

TEST_F(CreateImage, RegistryUserComesFromItsPasswordVault) {
  seedProfile("P", "web", "linux");
  createBuildbox("bb", "Linux");
  // A decoy of the same type: the user must come from the password vault whose id the registry
  // vault holds, not from whichever password vault is listed. A wrong pick would send "nope".
  createVault("other-cred", "password", {{"username", "nope"}, {"password", "p"}});
  std::string pw = createVault("reg-cred", "password", {{"username", "pusher"}, {"password", "p"}});
  createVault("reg", "containerRegistry", {{"registryType", "dockerhub"}, {"server", "reg.example"}, {"vaultId", pw}});
  auto r = create({"--buildboxName", "bb", "--registryVaultName", "reg", "--repositoryName", "team/app",
                   "--imageTag", "1.2"});
  EXPECT_EQ(r.status, 0) << r.err;
  ojson body = sent();
  EXPECT_EQ(body["escrow"]["uploadToRegistry"], true);
  // repositoryUrl is the server and the repository joined by a slash: reg.example and team/app
  // give reg.example/team/app.
  EXPECT_EQ(body["registry"].dump(),
            R"({"server":"reg.example","repositoryUrl":"reg.example/team/app","repository":"team/app","tag":"1.2",)"
            R"("vaultId":")" + pw + R"(","type":"dockerhub","registryUsername":"pusher"})");

  // A registry user given on the command line wins, and the password vaults are not asked.
  sim.ClearRequests();
  // The cleared log also matters to sent(), which would otherwise count the first run's post as
  // well and fail on two requests.
  create({"--buildboxName", "bb", "--registryVaultName", "reg", "--repositoryName", "app", "--registryUser", "me"});
  EXPECT_EQ(sent()["registry"]["registryUsername"], "me");
  for (const auto& q : requests("GET", kVault)) EXPECT_EQ(q.target.find("filter=password"), std::string::npos);
}

TEST_F(CreateImage, RegistryWithoutTagOrUserLeavesThoseKeysOut) {
  seedProfile("P", "web", "linux");
  createBuildbox("bb", "Linux");
  createVault("reg", "containerRegistry", {{"registryType", "ecr"}, {"server", "r.io"}, {"vaultId", ""}});
  create({"--buildboxName", "bb", "--registryVaultName", "reg", "--repositoryName", "app"});
  // The whole object is compared, so a tag, vaultId or registryUsername sent as null or as empty
  // text would fail here too.
  EXPECT_EQ(sent()["registry"].dump(), R"({"server":"r.io","repositoryUrl":"r.io/app","repository":"app","type":"ecr"})");
}

TEST_F(CreateImage, WindowsProfileAsksForWindowsBuildboxes) {
  // The type is in capitals here and in small letters in the other tests; either way the query
  // must use the vault's own spelling, Windows or Linux.
  seedProfile("P", "web", "WINDOWS");
  createBuildbox("linux-box", "Linux");
  createBuildbox("win-a", "Windows");
  createBuildbox("win-b", "Windows");
  auto r = create({});
  EXPECT_EQ(r.status, 0);
  // A missing buildbox name ends with status 0 and its message on standard output. linux-box stays
  // out of the list because only boxes of the profile's system are offered.
  EXPECT_EQ(r.out, "✗ Error: --buildboxName is required.\nAvailable buildboxes:\n  - win-a\n  - win-b\n");
  EXPECT_EQ(buildboxQueries(), std::vector<std::string>(1, kVault + "?filter=buildBox&limit=999&type=Windows"));
  EXPECT_TRUE(requests("POST", kContainerise).empty());
}

TEST_F(CreateImage, NamesThatMatchNothingEndWithALine) {
  seedProfile("P", "web", "linux");
  createBuildbox("bb", "Linux");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The cases stop at successive lookups: profile, buildbox, registry vault. The first one gives
  // no buildbox name either, so it also shows that the profile is resolved before a buildbox is
  // demanded. The second shows that names match by exact case, since bb exists and BB does not.
  for (const Case& c : {
           Case{{"--profileName", "nosuch"},  // a later flag wins over the fixture's
                "✗ Error: Transform profile not found for the given project, host, and profile name.\n"},
           Case{{"--buildboxName", "BB"}, "✗ Error: Buildbox 'BB' not found.\n"},
           Case{{"--buildboxName", "bb", "--registryVaultName", "reg", "--repositoryName", "app"},
                "✗ Error: Registry vault with name 'reg' not found.\n"},
       }) {
    auto r = create(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
  // The log covers all three runs, so one check after the loop is enough.
  EXPECT_TRUE(requests("POST", kContainerise).empty());
}

TEST_F(CreateImage, NoBuildboxesForTheSystemPrintsOnlyTheRequirement) {
  seedProfile("P", "web", "linux");
  createBuildbox("win", "Windows");
  auto r = create({});
  // The only box is a Windows one, so nothing is left to offer and the "Available buildboxes:"
  // heading must go as well.
  EXPECT_EQ(r.out, "✗ Error: --buildboxName is required.\n");
}

TEST_F(CreateImage, BuildboxDetailsThatAreNotJsonAreAnError) {
  seedProfile("P", "web", "linux");
  std::string box = createBuildbox("bb", "Linux");
  // The fault sits on the box's own path, so the list query that turns bb into an id still works
  // and the run fails on reading the details.
  sim.InjectFault("GET", kVault + box, 502, "<html>Bad gateway</html>");
  auto r = create({"--buildboxName", "bb"});
  EXPECT_EQ(r.status, 1);
  // The message is about the undecodable body, not the 502. Unlike a name that matches nothing,
  // this ends with status 1 and gives the reason on both output streams.
  EXPECT_EQ(r.out, "✗ Error parsing buildbox details: decode buildbox details: the answer is not JSON\n");
  EXPECT_NE(r.err.find("decode buildbox details: the answer is not JSON"), std::string::npos) << r.err;
  EXPECT_TRUE(requests("POST", kContainerise).empty());
}

}  // namespace
