// `start|stop|status appliance` run the installation's compose file.
#include <gtest/gtest.h>

#include "cli/appliance_fixture.hpp"

namespace {

using appliance_test::ApplianceHost;

// Runs `start`, `stop` and `status` for the appliance against stubbed docker programs and compares
// the printed text, the exit status and the docker commands that were recorded. A pointer file in
// the user's home gives the installation directory, and the compose file is taken from there.
// Three tests loop over one table that pairs each command with its compose subcommand and its own
// error texts. Inside a loop the call log has to be emptied before a run if the recorded calls are
// to be checked.
struct Action {
  std::string command;
  std::string subcommand;  // as the compose tool receives it
  std::string userMessage;
  std::string failure;  // printed before " exit status 7"
};

// The commands word the same failures differently, so each row spells its texts out in full: only
// start prefixes the user message, and status prints the exit status with no heading.
const Action kActions[] = {
    {"start", "up -d", "StartAppliance Failed : Couldn't get the current user.",
     ">>>> Failed to start appliance with error:\n exit status 7\n"},
    {"stop", "down", "Couldn't get the current user.",
     ">>>> Failed to stop appliance enterprise with error:\n exit status 7\n"},
    {"status", "ps", "Couldn't get the current user.", "exit status 7\n"},
};

const char* const kComposeFound =
    ">>>> docker compose is installed with:\n Docker Compose version v9.9.9\n\n";

TEST(ApplianceStartStop, RunTheComposeFileNamedByThePointerFile) {
  ApplianceHost host;
  host.WritePointer("/opt/appliance/");
  for (const auto& a : kActions) {
    SCOPED_TRACE(a.command);
    std::filesystem::remove_all(host.log);
    std::filesystem::create_directories(host.log);
    auto r = host.Run({a.command, "appliance"});
    EXPECT_EQ(r.status, 0);
    // The compose tool's own output passes through.
    EXPECT_EQ(r.out, std::string(kComposeFound) + "compose compose -f /opt/appliance//kvctl-compose.yaml " +
                         a.subcommand + "\n");
    // The version probe comes first. The directory already ends in a slash and another is added
    // when the path is joined, hence the double slash.
    EXPECT_EQ(host.Commands("docker"),
              (std::vector<std::string>{"docker compose version",
                                        "docker compose -f /opt/appliance//kvctl-compose.yaml " + a.subcommand}));
  }
}

TEST(ApplianceStartStop, FailuresArePrintedAndEndNormally) {
  ApplianceHost host;
  host.WritePointer("/opt/appliance/");
  // Fails only when the second argument is `-f`, so the `docker compose version` probe still
  // succeeds and its heading precedes the failure text.
  host.Stub("docker", "[ \"$1\" = compose ] && [ \"$2\" = -f ] && { echo 'no such service' >&2; exit 7; }");
  for (const auto& a : kActions) {
    SCOPED_TRACE(a.command);
    auto r = host.Run({a.command, "appliance"});
    // The tool's 7 shows up only in the printed text; the command itself still ends with 0.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(kComposeFound) + a.failure);
    EXPECT_NE(r.err.find("no such service"), std::string::npos);
  }
}

TEST(ApplianceStartStop, WithoutPointerFileNoComposeRuns) {
  ApplianceHost host;
  host.WritePointer("/opt/appliance/", "root");
  struct Case {
    std::string whoami;
    std::string path;  // below the host root; empty for an unknown user
  } cases[] = {{"echo root", "/nothing"}, {"echo ops", "/home/ops/.appliance/system.config"}, {"exit 1", ""}};
  for (const auto& c : cases) {
    host.Stub("whoami", c.whoami);
    for (const auto& a : kActions) {
      SCOPED_TRACE(a.command + " / " + c.whoami);
      // "/nothing" is a marker, not a path: it removes root's pointer file, and the expected path
      // is then built under root's home.
      if (c.path == "/nothing") std::filesystem::remove_all(host.hostRoot + "/root/.appliance");
      std::filesystem::remove_all(host.log);
      std::filesystem::create_directories(host.log);
      auto r = host.Run({a.command, "appliance"});
      EXPECT_EQ(r.status, 0);
      // An unknown user leaves the path empty, so the message reads "stat : no such file or
      // directory".
      std::string path = c.path.empty()           ? ""
                         : c.path == "/nothing" ? host.hostRoot + "/root/.appliance/system.config"
                                                : host.hostRoot + c.path;
      std::string expected = (c.path.empty() ? a.userMessage + "\n" : "") +
                             "Appliance config file doesn't present stat " + path +
                             ": no such file or directory\n";
      EXPECT_EQ(r.out, expected);
      EXPECT_TRUE(host.Calls("docker").empty());
    }
  }
}

TEST(ApplianceStartStop, OlderComposeToolIsUsedWhenThePluginIsMissing) {
  ApplianceHost host;
  host.WritePointer("/srv/app/");
  host.Stub("docker", "[ \"$1\" = compose ] && exit 1");
  // Any call other than `-v` echoes its arguments after "listing", which lets the output show what
  // was passed on.
  host.Stub("docker-compose", "[ \"$1\" = -v ] && echo 'docker-compose version 1.29.2' || echo \"listing $*\"");
  auto r = host.Run({"status", "appliance"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "exit status 1\n>>>> docker-compose is installed with:\n docker-compose version 1.29.2\n\n"
            "listing -f /srv/app//kvctl-compose.yaml ps\n");
  EXPECT_EQ(host.Commands("docker-compose"),
            (std::vector<std::string>{"docker-compose -v", "docker-compose -f /srv/app//kvctl-compose.yaml ps"}));
}

}  // namespace
