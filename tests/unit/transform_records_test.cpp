// Transform records (decode, re-encode in member order), the containerise
// payload, image names and the choice of prepared build directories.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "commands/transform/artifacts.hpp"
#include "commands/transform/create_image.hpp"
#include "commands/transform/lookups.hpp"
#include "commands/transform/records.hpp"

namespace {

using base::ordered_json;

std::vector<std::string> keys(const ordered_json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

TEST(TransformRecords, ProfileReencodesInMemberOrderWithZeroTimes) {
  // Members out of order, an unknown one, a missing time and a list of
  // arbitrary values whose own member order must survive.
  auto profiles = transform::DecodeProfiles(R"([{"name":"web","extra":1,"_id":"p1",
      "tags":[{"z":1,"a":2}],"createdAt":"2024-01-31T09:05:07.25+05:30",
      "nodeProcessesMaps":[{"processes":[{"serviceName":"svc","pid":7}],"hostName":"h1","nodeId":"n1"}],
      "additionalData":{"buildBoxType":"linux"},"__v":3}])");
  ASSERT_EQ(profiles.size(), 1u);
  ordered_json j = transform::EncodeProfile(profiles[0]);
  EXPECT_EQ(keys(j), (std::vector<std::string>{
                         "_id", "type", "tags", "versions", "versionCounter", "skipFileList", "extraFileList",
                         "directTransfer", "nodeProcessesMaps", "builtImages", "userId", "name", "isBaseProfile",
                         "isDefaultProfile", "waveName", "baseDockerfileText", "baseRunScript", "dockerfileText",
                         "runScript", "containerRuntime", "additionalData", "createdAt", "updatedAt", "__v",
                         "rootProfileId"}));
  EXPECT_EQ(j["tags"].dump(), R"([{"z":1,"a":2}])");
  EXPECT_EQ(j["createdAt"], "2024-01-31T09:05:07.25+05:30");
  EXPECT_EQ(j["updatedAt"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(j["__v"], 3);
  EXPECT_EQ(j["builtImages"], ordered_json::array());
  const ordered_json& host = j["nodeProcessesMaps"][0];
  EXPECT_EQ(keys(host), (std::vector<std::string>{"hostName", "nodeId", "_id", "osType", "createdAt", "processes"}));
  EXPECT_EQ(host["createdAt"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(keys(host["processes"][0]), (std::vector<std::string>{"name", "pid", "_id", "oldPid", "serviceName"}));
  EXPECT_EQ(keys(j["containerRuntime"]),
            (std::vector<std::string>{"replica", "_id", "networks", "cpu", "memory", "hostAliases", "envs", "volumes",
                                      "configMaps", "secrets", "createdAt", "updatedAt"}));
  EXPECT_EQ(keys(j["containerRuntime"]["cpu"]),
            (std::vector<std::string>{"state", "_id", "minValue", "maxValue", "createdAt", "updatedAt"}));
  EXPECT_EQ(keys(j["additionalData"]),
            (std::vector<std::string>{"buildBoxType", "xrayProcessCount", "latestDefaultProfileTransformAction"}));
}

TEST(TransformRecords, ActionLeavesOutAnEmptyStderr) {
  auto actions = transform::DecodeActions(
      R"([{"message":"m","actionId":"a1","pid":"12","statusCode":2},{"stderr":"boom","actionId":"a2"}])");
  ASSERT_EQ(actions.size(), 2u);
  ordered_json first = transform::EncodeAction(actions[0]);
  EXPECT_EQ(keys(first), (std::vector<std::string>{"_id", "action", "actionId", "addedBy", "nodeId", "statusCode",
                                                   "stdout", "pid", "process", "profileId", "message", "createdAt",
                                                   "updatedAt", "__v"}));
  EXPECT_EQ(first["pid"], "12");
  EXPECT_EQ(first["statusCode"], 2);
  ordered_json second = transform::EncodeAction(actions[1]);
  ASSERT_TRUE(second.contains("stderr"));
  EXPECT_EQ(keys(second)[6], "stderr");
}

TEST(TransformRecords, AnswersThatAreNotListsGiveEmptyLists) {
  for (const char* body : {"", "<html>", R"({"status":false,"message":"Project not found"})", "null"}) {
    EXPECT_TRUE(transform::DecodeProfiles(body).empty()) << body;
    EXPECT_TRUE(transform::DecodeActions(body).empty()) << body;
  }
  EXPECT_EQ(transform::ProfilesJson({}), "[]");
  // A member of the wrong type stays empty; the rest of the record decodes.
  auto p = transform::DecodeProfiles(R"([{"name":5,"_id":"p1","versionCounter":"x"}])");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]._id, "p1");
  EXPECT_EQ(p[0].name, "");
}

TEST(TransformPayload, EscrowAlwaysWholeRegistryOnlyWhatIsSet) {
  transform::TransfromPayload p;
  p.buildBoxVaultId = "b1";
  EXPECT_EQ(base::EncodeJson(transform::EncodePayload(p)),
            R"({"buildBoxVaultId":"b1","escrow":{"username":"","host":"","port":0,"vaultId":"","uploadToRegistry":false,)"
            R"("osType":"","deleteArtifacts":false,"prerequisitesCheckStatus":"","isFinal":false}})");
  p.registry = transform::Registry{"reg.io", "reg.io/app", "app", "", "v9", "", "", false};
  ordered_json j = transform::EncodePayload(p);
  EXPECT_EQ(j["registry"].dump(), R"({"server":"reg.io","repositoryUrl":"reg.io/app","repository":"app","vaultId":"v9"})");
  p.registry->clean = true;
  EXPECT_EQ(transform::EncodePayload(p)["registry"]["clean"], true);
}

TEST(TransformPayload, RegistryUserIsTheLastPasswordVaultWithTheId) {
  vaults::PasswordVaults page;
  page.vaults = {{"", "v1", "first", "a", "password"}, {"", "v2", "other", "b", "password"},
                 {"", "v1", "last", "c", "password"}};
  EXPECT_EQ(transform::RegistryUserFrom(page, "v1"), "last");
  EXPECT_EQ(transform::RegistryUserFrom(page, "v2"), "other");
  EXPECT_EQ(transform::RegistryUserFrom(page, "v3"), "");
}

TEST(TransformNames, ProfileOsImageNameAndQuotes) {
  struct Case {
    const char* in;
    const char* os;
    const char* image;
  };
  for (const Case& c : {Case{"linux", "Linux", "linux:latest"}, Case{"WINDOWS", "Windows", "windows:latest"},
                        Case{"Web App", "Web app", "webapp:latest"}, Case{"Api:V2", "Api:v2", "api:v2"}}) {
    EXPECT_EQ(transform::ProfileOs(c.in), c.os) << c.in;
    EXPECT_EQ(transform::ImageName(c.in), c.image) << c.in;
  }
  // Names the engine would refuse ("invalid reference format") map into its grammar.
  for (const auto& [in, image] : std::vector<std::pair<std::string, std::string>>{
           {"My Api:V2", "myapi:v2"},
           {"My App:V 2", "myapp:v2"},
           {"Shop (EU)", "shop-eu:latest"},
           {"a..b__c___d--e", "a-b__c-d--e:latest"},
           {"-Team/.App_/x", "team/app/x:latest"},
           {"web:.v1+2", "web:v1-2"},
           {"web:", "web:latest"},
           {"a:b:c", "a:b-c"},
           {"", "image:latest"},
           {"()", "image:latest"},
           {"x:" + std::string(200, 'T'), "x:" + std::string(128, 't')}}) {
    EXPECT_EQ(transform::ImageName(in), image) << in;
  }
  EXPECT_EQ(transform::stripQuotes("'Wave 1'"), "Wave 1");
  EXPECT_EQ(transform::stripQuotes("''it's''"), "it's");
  EXPECT_EQ(transform::stripQuotes("'''"), "");
}

TEST(TransformNames, UuidIsVersion4InCanonicalForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    std::string u = transform::NewUuidV4();
    ASSERT_EQ(u.size(), 36u) << u;
    for (size_t k : {8u, 13u, 18u, 23u}) EXPECT_EQ(u[k], '-') << u;
    EXPECT_EQ(u[14], '4') << u;
    EXPECT_NE(std::string("89ab").find(u[19]), std::string::npos) << u;
    EXPECT_EQ(u.find_first_not_of("0123456789abcdef-"), std::string::npos) << u;
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(TransformArtifacts, DirectoryByOsAndIds) {
  const std::string base = transform::kArtifactBase;
  EXPECT_EQ(transform::ArtifactDirectory("linux", "u1", "n1"), base + "u1/n1");
  EXPECT_EQ(transform::ArtifactDirectory("windows", "u1", "n1"), base);
  for (auto [os, user, node] : {std::tuple{"Linux", "u1", "n1"}, std::tuple{"linux", "..", "n1"},
                                std::tuple{"linux", "u1", "../../etc"}, std::tuple{"linux", "", "n1"},
                                std::tuple{"linux", "u1", ""}}) {
    EXPECT_EQ(transform::ArtifactDirectory(os, user, node), "") << os << " " << user << " " << node;
  }
}

class PreparedDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvctl-prepared-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void make(const std::string& name, long ageSeconds) {
    std::filesystem::create_directory(dir + "/" + name);
    auto t = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(ageSeconds);
    std::filesystem::last_write_time(dir + "/" + name, t);
  }
  std::string dir;
};

TEST_F(PreparedDirs, LinuxMatchesTheNameWithoutColonsNewestFirst) {
  make("ApiV2-old", 300);
  make("ApiV2-new", 10);
  make("ApiV2-mid", 100);
  make("Api:V2-colon", 5);  // still holds the colon, so it does not match
  make("other", 1);
  EXPECT_EQ(transform::PreparedDirectories(dir, "linux", "Api:V2"),
            (std::vector<std::string>{dir + "/ApiV2-new", dir + "/ApiV2-mid", dir + "/ApiV2-old"}));
}

TEST_F(PreparedDirs, WindowsMatchesTheBoxMarker) {
  make("a.kv-tr-box", 50);
  make("b.kv-tr-box", 20);
  make("web", 1);
  EXPECT_EQ(transform::PreparedDirectories(dir + "/", "windows", "web"),
            (std::vector<std::string>{dir + "/b.kv-tr-box", dir + "/a.kv-tr-box"}));
  EXPECT_TRUE(transform::PreparedDirectories(dir + "/missing", "linux", "web").empty());
}

}  // namespace
