// transform getProfiles, getTransformActions and getDockerfile against the
// stand-in appliance.
#include <sys/stat.h>

#include <filesystem>

#include "cli/transform_fixture.hpp"

namespace {

using transform_test::kProfiles;
using transform_test::ojson;
using transform_test::Transform;

// ojson keeps members in the order they were parsed, so this gives the printed order; plain
// nlohmann::json would sort the names and hide a change of order.
std::vector<std::string> keys(const ojson& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// The single quotes are part of the argument itself. The request target at the end shows that they
// are gone before the project name is put into the URL.
TEST_F(Transform, ProfilesTableStripsQuotesAndShowsFirstService) {
  // Two hosts run the same service, yet the profile takes one row and names nginx once.
  std::string web = seedProfile("Wave 1", "web", "linux", {{"h1", "n1"}, {"h2", "n2"}}, "nginx");
  // No hosts means an empty nodeProcessesMaps, which has to give a blank service cell and not an
  // error or a dropped row.
  std::string bare = seedProfile("Wave 1", "bare", "windows", {});
  seedProfile("Other", "elsewhere", "linux");
  auto r = kv.Run({"transform", "getProfiles", "--project", "'Wave 1'"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The rule is compared to the character: the id column is 26 dashes wide, which is a
  // 24-character id with one space on each side. Headers are centred and cells are left-aligned,
  // and the profile of the project "Other" does not appear.
  EXPECT_EQ(r.out,
            "+--------------------------+---------+-------------+-------------+\n"
            "|        PROFILE ID        |   OS    | PROFILENAME | SERVICENAME |\n"
            "+--------------------------+---------+-------------+-------------+\n"
            "| " + web + " | linux   | web         | nginx       |\n"
            "| " + bare + " | windows | bare        |             |\n"
            "+--------------------------+---------+-------------+-------------+\n");
  auto got = requests("GET", kProfiles);
  ASSERT_EQ(got.size(), 1u);
  // target is compared in its encoded form, so the space in "Wave 1" has to arrive as %20.
  EXPECT_EQ(got[0].target, kProfiles + "Wave%201");
}

TEST_F(Transform, ProfilesAsJsonOnlyForLowerCaseJson) {
  seedProfile("P", "web", "linux");
  auto json = kv.Run({"transform", "getProfiles", "--project", "P", "--output", "json"});
  EXPECT_EQ(json.status, 0);
  ASSERT_FALSE(json.out.empty());
  EXPECT_NE(json.out.back(), '\n');  // printed as re-indented, no line end added
  ojson list = ojson::parse(json.out);
  ASSERT_EQ(list.size(), 1u);
  // Checking the first and last key pins both ends of the record. seedProfile sets neither
  // rootProfileId nor createdAt, yet both are expected in the output, createdAt as the zero time.
  EXPECT_EQ(keys(list[0]).front(), "_id");
  EXPECT_EQ(keys(list[0]).back(), "rootProfileId");
  EXPECT_EQ(list[0]["createdAt"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(list[0]["nodeProcessesMaps"][0]["processes"][0]["serviceName"], "svc");
  // The search text starts with a line break so that the indentation is matched exactly: two
  // spaces for an element of the array, four for its members.
  EXPECT_NE(json.out.find("\n  {\n    \"_id\": "), std::string::npos) << json.out;

  auto upper = kv.Run({"transform", "getProfiles", "--project", "P", "--output", "JSON"});
  // rfind with position 0 can match only at the very start, so this is a starts-with check.
  // Capital "JSON" is not refused; it gives the table.
  EXPECT_EQ(upper.out.rfind("+---", 0), 0u) << upper.out;

  // An unknown project is an error answer, which lists as nothing.
  auto none = kv.Run({"transform", "getProfiles", "--project", "nosuch", "--output", "json"});
  EXPECT_EQ(none.out, "[]");
}

TEST_F(Transform, ActionsByNameTakeTheFirstProfileOfThatName) {
  std::string first = seedProfile("P", "web", "linux");
  // Same project and same name as the first profile, so only the id and the place in the list tell
  // them apart. If the later one were chosen, the table below would show b-1.
  std::string second = seedProfile("P", "web", "linux");
  seedAction(first, "a-1", "Started building");
  seedAction(first, "a-2", "Build failed", "no space left");
  seedAction(second, "b-1", "other profile");
  auto r = kv.Run({"transform", "getTransformActions", "--project", "'P'", "--profileName", "'web'"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The stderr text of a-2 is not shown in the table; it can be seen only in the JSON form below.
  EXPECT_EQ(r.out,
            "+-----------+------------------+\n"
            "| ACTION ID |     MESSAGE      |\n"
            "+-----------+------------------+\n"
            "| a-1       | Started building |\n"
            "| a-2       | Build failed     |\n"
            "+-----------+------------------+\n");
  auto got = requests("GET", "/api/transform-service-linux/transformActions/");
  // One request means that only the chosen profile is asked for its actions, not each profile with
  // a matching name.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].path, "/api/transform-service-linux/transformActions/" + first);

  // --profileId wins over a name; JSON keeps stderr only where it is set.
  auto json = kv.Run({"transform", "getTransformActions", "--profileId", first, "--profileName", "nosuch",
                      "--output", "json"});
  // The name "nosuch" matches no profile, so getting two actions back shows that the id alone was
  // used. No project is given either.
  ojson list = ojson::parse(json.out);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].contains("stderr"));
  EXPECT_EQ(list[1]["stderr"], "no space left");
  // The second action is used because it has stderr, so the full order of fifteen members can be
  // compared. Members that seedAction never sets, such as addedBy and stdout, are in the list too.
  EXPECT_EQ(keys(list[1]), (std::vector<std::string>{"_id", "action", "actionId", "addedBy", "nodeId", "statusCode",
                                                     "stderr", "stdout", "pid", "process", "profileId", "message",
                                                     "createdAt", "updatedAt", "__v"}));
  // A time that was seeded is passed through unchanged, while updatedAt, which was not, appears as
  // the zero time.
  EXPECT_EQ(list[0]["createdAt"], "2024-01-31T09:05:07Z");
  EXPECT_EQ(list[0]["updatedAt"], "0001-01-01T00:00:00Z");
}

TEST_F(Transform, ActionsWithoutAProfileSayWhatIsMissing) {
  seedProfile("P", "web", "linux");
  auto onlyProject = kv.Run({"transform", "getTransformActions", "--project", "P"});
  EXPECT_EQ(onlyProject.status, 0);
  EXPECT_EQ(onlyProject.out, "");
  EXPECT_EQ(onlyProject.err, "Required: --profileId or (--profileName + --projectName)\n");
  // The arguments are checked before the profiles are fetched, so not even the lookup request goes
  // out.
  EXPECT_TRUE(sim.Requests().empty());

  // Names are compared with regard to case: "Web" does not find "web". The message shows the name
  // with its quotes removed, and the exit status stays 0.
  auto unknown = kv.Run({"transform", "getTransformActions", "--project", "P", "--profileName", "'Web'"});
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.err, "Profile not found: Web\n");
  // Only the transform service is checked here, since finding out that the name is unknown may
  // take a request for the profile list.
  EXPECT_TRUE(requests("GET", "/api/transform-service-linux/").empty());
}

TEST_F(Transform, DockerfileIsWrittenForTheProfileOnThatHost) {
  seedProfile("P", "web", "linux", {{"h1", "n1"}}, "svc", "FROM scratch\nCOPY app /app\n");
  // The file name is the profile name followed by "-Dockerfile", placed in kvctl's home.
  std::string path = kv.home() + "/web-Dockerfile";

  // A host the profile does not cover finds no profile: nothing written or said.
  auto otherHost = kv.Run({"transform", "getDockerfile", "--project", "P", "--hostName", "h9", "--profileName", "web"});
  EXPECT_EQ(otherHost.status, 0);
  EXPECT_EQ(otherHost.out, "");
  EXPECT_FALSE(std::filesystem::exists(path));

  auto r = kv.Run({"transform", "getDockerfile", "--project", "P", "--hostName", "h1", "--profileName", "web"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Dockerfile written to: " + path + "\n");
  EXPECT_EQ(harness::ReadText(path), "FROM scratch\nCOPY app /app\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // umask can be read only by setting it, so it is set to 0 and put back at once. With a mask of
  // 022 the expected mode is 0644, and with 077 it is 0600.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);

  // An existing file is replaced whole, and keeps its mode.
  harness::WriteText(path, "an older and much longer Dockerfile text\n");
  // 0600 differs from the 0644 a new file gets under a mask of 022, so deleting and recreating the
  // file would be noticed there.
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  kv.Run({"transform", "getDockerfile", "--project", "P", "--hostName", "h1", "--profileName", "web"});
  EXPECT_EQ(harness::ReadText(path), "FROM scratch\nCOPY app /app\n");
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Transform, DockerfileWriteFailureIsAnError) {
  seedProfile("P", "web", "linux", {{"h1", "n1"}}, "svc", "FROM scratch\n");
  std::filesystem::create_directory(kv.home() + "/web-Dockerfile");  // a directory stands in the way
  auto r = kv.Run({"transform", "getDockerfile", "--project", "P", "--hostName", "h1", "--profileName", "web"});
  EXPECT_EQ(r.status, 1);
  // This error is expected on standard output, not stderr. The comparison stops after the path, so
  // the reason that follows is left open.
  EXPECT_EQ(r.out.rfind("Error writing Dockerfile: open " + kv.home() + "/web-Dockerfile: ", 0), 0u) << r.out;
}

TEST_F(Transform, ListsOfNonRecordsListAsNothing) {
  // What an empty list prints is what a list of anything but records prints;
  // records among other items are listed alone.
  const std::string profiles = "/api/core-engine/v1/transform/profiles/list/P";
  const std::string actions = "/api/transform-service-linux/transformActions/p1";
  // No profile is seeded: the injected answers supply the lists, so each path has to be exactly
  // the one its command asks for.
  struct Listing {
    std::string path;
    std::vector<std::string> args;
  } listings[] = {
      {profiles, {"transform", "getProfiles", "--project", "P"}},
      {actions, {"transform", "getTransformActions", "--profileId", "p1"}},
  };
  for (const auto& l : listings) {
    for (const char* output : {"table", "json"}) {
      std::vector<std::string> args = l.args;
      args.insert(args.end(), {"--output", output});
      // The output for an empty list is taken afresh for each command and format, and serves as
      // the expected text for the two bodies that follow.
      sim.InjectFault("GET", l.path, 200, "[]", 1);
      auto empty = kv.Run(args);
      // The object inside an inner array does not count as a record. -1e400 is valid JSON syntax
      // but too large for a double, so a parser that converts numbers strictly would reject the
      // whole body.
      for (const char* body : {R"([1,"x",null])", "[[],[{}],true,-1e400]"}) {
        sim.InjectFault("GET", l.path, 200, body, 1);
        auto r = kv.Run(args);
        EXPECT_EQ(r.status, 0) << body;
        EXPECT_EQ(r.out, empty.out) << l.path << " " << output << " " << body;
        EXPECT_EQ(r.err, empty.err) << body;
      }
    }
  }
  // The record stands between a number and a null, so it has to be picked out without ending the
  // list at the first item that is not a record.
  sim.InjectFault("GET", profiles, 200, R"([1,{"_id":"p1","name":"web"},null])", 1);
  ojson one = ojson::parse(kv.Run({"transform", "getProfiles", "--project", "P", "--output", "json"}).out);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["_id"], "p1");
  sim.InjectFault("GET", actions, 200, R"(["x",{"actionId":"a-1","message":"m"},7])", 1);
  EXPECT_EQ(kv.Run({"transform", "getTransformActions", "--profileId", "p1"}).out,
            "+-----------+---------+\n"
            "| ACTION ID | MESSAGE |\n"
            "+-----------+---------+\n"
            "| a-1       | m       |\n"
            "+-----------+---------+\n");
}

TEST_F(Transform, ListingsNeedASession) {
  // SetUp has already written a session, so it has to be taken away to reach the state before
  // login.
  std::filesystem::remove(kv.home() + "/.korvel/config.json");
  auto r = kv.Run({"transform", "getProfiles", "--project", "P"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR: Not Logged in"), std::string::npos) << r.err;
  // The missing session is noticed locally, before the appliance is contacted.
  EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
