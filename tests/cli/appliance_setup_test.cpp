// `setup appliance` against stand-in engine tools and a fake bundle.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "cli/appliance_fixture.hpp"

namespace {

using appliance_test::ApplianceHost;
using appliance_test::modeOf;
using appliance_test::readFile;
namespace fs = std::filesystem;

// Printed before anything else. It takes part in a whole-output comparison, so the trailing spaces
// and the last line, which holds a lone tab, count too.
const char* const kBanner =
    "\n"
    "██╗   ██╗███████╗██╗     ████████╗\n"
    "╚██╗ ██╔╝██╔════╝██║     ╚══██╔══╝\n"
    " ╚████╔╝ █████╗  ██║        ██║   \n"
    "  ╚██╔╝  ██╔══╝  ██║        ██║   \n"
    "   ██║   ███████╗███████╗   ██║   \n"
    "   ╚═╝   ╚══════╝╚══════╝   ╚═╝   \n"
    " Korvel AI — Appliance Setup\n"
    "\t\n";

// Listed in the order setup reports them, with parents ahead of their children: mongodb, then
// mongodb/data, then mongodb/data/db. The expected output is built by walking this array, so
// reordering it breaks the comparison.
const char* const kDirs[] = {
    "shared", "shared/license-service", "shared/webapp", "shared/auth-gateway-service",
    "shared/discover-service-linux", "shared/transform-service-linux", "shared/report-service",
    "shared/pellam-service", "shared/notification-service", "shared/aws-lift-shift",
    "shared/cloud-infra-service", "shared/core-engine", "shared/discover-service-windows",
    "shared/activity-service", "shared/discover-service-aix", "shared/transform-service-windows",
    "shared/vault-service", "shared/kv-user-guide", "mongodb", "mongodb/data", "mongodb/data/db",
    "mongodb/data/log", "shared/utilities"};

// Returns the value of a KEY=value line, or an empty string when there is none. The leading
// newline in the search keeps OTHER=DB_PASSWORD=keep from matching, but also means a key on the
// very first line is not found. For DB_PASSWORD the start moves on by 13: newline, 11 letters,
// equals sign. Without a final newline, substr simply runs to the end of the text.
std::string envValue(const std::string& envFile, const std::string& key) {
  std::string text = readFile(envFile);
  size_t at = text.find("\n" + key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 2;
  return text.substr(at, text.find('\n', at) - at);
}

// Gives each test a full bundle and a parent directory for the installation. The target itself is
// not created, because setup has to report creating it and some tests check that it is still
// absent.
class ApplianceSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    host.WriteBundle();
    fs::create_directories(host.base + "/srv");
    target = host.base + "/srv/app/";
  }
  ApplianceHost host;
  std::string target;
};

// The path is passed without a final slash while the expected text uses target, which has one, so
// this also shows that setup adds it. The archive is reported as missing, but that alone does not
// stop the run.
TEST_F(ApplianceSetup, BothSkipsInstallTheBundleAndEndWithTheClosingMessage) {
  auto r = host.Run({"setup", "appliance", "--skip-load-container", "--skip-db-setup", "--target-directory",
                     host.base + "/srv/app"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string& T = target;
  std::string expected = std::string(kBanner) + ">>>> Appliance will be installed at: " + T + "\n" +
                         ">>>> Pre-requisites verification started.\n"
                         "containers.tar does not exist\n"
                         ">>>> docker is installed with:\n Docker version 99.0.0, build test\n\n"
                         ">>>> docker compose is installed with:\n Docker Compose version v9.9.9\n\n"
                         ">>>> Pre-requisites verification completed.\n"
                         ">>>> Appliance setup started.\n"
                         ">>>> Target Directory " + T + " is created\n"
                         ">>>> Updated DB_URL_WITH_PORT in environment file \n"
                         ">>>> Updated DB Username in envfile \n"
                         ">>>> Updated DB Password in envfile\n"
                         ">>>> Updated DB Username in composefile\n"
                         ">>>> Updated DB Password in composefile\n"
                         ">>>> Updated Target Location in compose file \n"
                         ">>>> Updated Target Location in compose file \n"
                         ">>>> Creating required directories.\n";
  for (const char* d : kDirs) expected += ">>>> Created " + T + d + "\n";
  expected += ">>>> All the required directories are create successfully.\n";
  for (const char* t : {"yelt-x64", "yeltk8s-x64", "yelt-mcp-server-linux"}) {
    expected += std::string(">>>> Moved ") + t + " to " + T + "shared/utilities/\n";
  }
  expected +=
      ">>>> As selected, skipped the container loading operation.\n"
      ">>>> Setup Completed. You can start the system by running sudo kvctl start appliance.\n";
  // Comparing the whole output fixes the order of the steps as well as their wording: checks,
  // copies, edits, directories, tools, then the closing message.
  EXPECT_EQ(r.out, expected);

  // Pointer file: the target and nothing else.
  EXPECT_EQ(readFile(host.hostRoot + "/root/.appliance/system.config"), T);

  // The edits, on the copies only; other lines untouched.
  std::string password = envValue(T + "/korvelenv", "DB_PASSWORD");
  // The password is generated, so its value can't be written down here. What is fixed is its
  // length of 16 and that the sixth character is @ or #; the value read back is then used to build
  // the expected files.
  ASSERT_EQ(password.size(), 16u);
  EXPECT_TRUE(password[5] == '@' || password[5] == '#') << password;
  // Two near misses stay as they were: DB_USER with spaces around the equals sign, and DB_PASSWORD
  // in the middle of another line. An edit applies where the key starts the line and the equals
  // sign follows directly.
  EXPECT_EQ(readFile(T + "/korvelenv"),
            "APP_MODE=enterprise\nDB_URL_WITH_PORT=db-service:27017\nDB_USER=revarodi\n"
            "DB_USER = spaced\nDB_PASSWORD=" + password + "\nOTHER=DB_PASSWORD=keep\n");
  // The same user and password must land here as in the environment file, or the services could
  // not log in to the database. The volume paths are the target followed directly by the directory
  // name, which relies on its final slash.
  EXPECT_EQ(readFile(T + "/kvctl-compose.yaml"),
            "services:\n"
            "  db-service:\n"
            "    image: 482910376154.registry.example/db-service:7.0\n"
            "    environment:\n"
            "      MONGO_INITDB_ROOT_USERNAME: revarodi\n"
            "      MONGO_INITDB_ROOT_PASSWORD: " + password + "\n"
            "    volumes:\n"
            "      - " + T + "mongodb/data/db:/data/db\n"
            "  webapp:\n"
            "    image: 482910376154.registry.example/webapp:1.0\n"
            "    volumes:\n"
            "      - " + T + "shared:/opt/korvel/shared\n");
  // The bundle keeps its original text, so the generated password exists in the installed copies
  // and a later setup can start afresh.
  EXPECT_EQ(readFile(host.bundle + "/korvelenv").find(password), std::string::npos);
  // Both hold the database password: owner-only.
  EXPECT_EQ(modeOf(T + "/korvelenv"), 0600u);
  EXPECT_EQ(modeOf(T + "/kvctl-compose.yaml"), 0600u);
  for (const char* f : {"korvel-db-setup-appliance.js", "indexesToBeApplied.js"}) {
    EXPECT_EQ(readFile(T + "/" + f), readFile(host.bundle + "/" + f));
  }

  // The exact mode matters: a plain mkdir under a umask of 022 would leave 0755, and the
  // directories would not be writable for other users.
  for (const char* d : kDirs) {
    EXPECT_EQ(modeOf(T + d), 0777u) << d;
  }
  // The tools are moved, not copied, so they must be gone from the bundle. A second setup from the
  // same bundle therefore finds none of them.
  for (const char* t : {"yelt-x64", "yeltk8s-x64", "yelt-mcp-server-linux"}) {
    EXPECT_FALSE(fs::exists(host.bundle + "/" + t));
    EXPECT_EQ(readFile(T + "shared/utilities/" + t), std::string("tool ") + t);
  }
  // With both skips, the engine is asked for its versions and nothing else; no image or container
  // is touched.
  EXPECT_EQ(host.Commands("docker"),
            (std::vector<std::string>{"docker --version", "docker compose version"}));
  EXPECT_EQ(host.Calls("whoami").size(), 1u);
}

// A second setup over an existing installation must succeed and produce a new password. The edited
// files come from the bundle again, so nothing of the first password may remain in the compose
// file.
TEST_F(ApplianceSetup, RerunKeepsDirectoriesAndStartsFromTheBundleText) {
  std::vector<std::string> args = {"setup", "appliance", "--skip-load-container", "--skip-db-setup",
                                   "--target-directory", target};
  ASSERT_EQ(host.Run(args).status, 0);
  std::string first = envValue(target + "/korvelenv", "DB_PASSWORD");
  // The first run moved the tools away and this call does not bring them back, which is what leads
  // to the three skipping lines below.
  host.WriteBundle(false);
  auto r = host.Run(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(">>>> Target Directory " + target + " is already present\n"), std::string::npos);
  EXPECT_EQ(r.out.find(">>>> Created "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(">>>> yelt-x64 does not exist in current directory, skipping.\n"
                       ">>>> yeltk8s-x64 does not exist in current directory, skipping.\n"
                       ">>>> yelt-mcp-server-linux does not exist in current directory, skipping.\n"),
            std::string::npos);
  std::string second = envValue(target + "/korvelenv", "DB_PASSWORD");
  EXPECT_EQ(second.size(), 16u);
  EXPECT_NE(first, second);
  EXPECT_EQ(readFile(target + "/kvctl-compose.yaml").find(first), std::string::npos);
}

// Covers how the target is settled, from a path with or without a final slash or from the default
// under /opt, and where the pointer file goes: below /root for root, below /home and the user's
// name for others.
TEST_F(ApplianceSetup, TargetDirectoryAndPointerFileLocation) {
  struct Case {
    std::string user;
    std::vector<std::string> extra;
    std::string expectedTarget;
    std::string pointer;
  } cases[] = {
      {"root", {"--target-directory", host.base + "/srv/app"}, host.base + "/srv/app/",
       "/root/.appliance/system.config"},
      {"root", {"--target-directory", host.base + "/srv/app/"}, host.base + "/srv/app/",
       "/root/.appliance/system.config"},
      {"root", {}, host.hostRoot + "/opt/appliance/", "/root/.appliance/system.config"},
      {"ops", {}, host.hostRoot + "/opt/appliance/", "/home/ops/.appliance/system.config"},
  };
  for (const auto& c : cases) {
    // Pointer files of earlier cases are removed, so the one read below can only come from this
    // run.
    fs::remove_all(host.hostRoot + "/root/.appliance");
    fs::remove_all(host.hostRoot + "/home/ops/.appliance");
    host.Stub("whoami", "echo " + c.user);
    std::vector<std::string> args = {"setup", "appliance", "--skip-load-container", "--skip-db-setup"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = host.Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(">>>> Appliance will be installed at: " + c.expectedTarget + "\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(readFile(host.hostRoot + c.pointer), c.expectedTarget) << c.pointer;
    EXPECT_TRUE(fs::exists(c.expectedTarget + "kvctl-compose.yaml"));
    // The run moved the tools out of the bundle; it is filled again for the next case.
    host.WriteBundle();
  }
}

// The checks only list what is missing and carry on to the engine; it is the copying that stops.
// The compose file is copied before korvelenv is reached, and the pointer file is written after
// the copies, hence one is present and the other absent.
TEST_F(ApplianceSetup, MissingRequiredFileStopsAfterEarlierCopies) {
  fs::remove(host.bundle + "/korvelenv");
  auto r = host.Run({"setup", "appliance", "--target-directory", target});
  // Setup returns 0 here although it stopped, so the end of the output is what proves the stop,
  // not the status.
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find(">>>> Pre-requisites verification started.\nkorvelenv does not exist\n"
                       "containers.tar does not exist\n>>>> docker is installed"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(r.out.ends_with(">>>> Target Directory " + target +
                              " is created\n"
                              "korvelenv does not exists\n\n"
                              ">>>> Make sure to start setup from the directory where you have the required "
                              "files:\n1. kvctl-compose.yaml\n2. korvelenv\n3. korvel-db-setup-appliance.js\n"
                              "4. indexesToBeApplied.js\n"))
      << r.out;
  EXPECT_TRUE(fs::exists(target + "/kvctl-compose.yaml"));
  EXPECT_FALSE(fs::exists(host.hostRoot + "/root/.appliance/system.config"));
}

// The engine is required, and so is one of the two compose tools. If the engine's own compose
// command fails, the standalone docker-compose is tried, and setup goes on if that answers. In the
// first case docker-compose would answer, but the missing engine already ends the run.
TEST_F(ApplianceSetup, MissingEngineOrComposeToolStopsBeforeAnyChange) {
  struct Case {
    std::string docker;   // snippet for the stand-in engine
    bool composeV1;       // the standalone tool answers
    std::string expectedTail;
    bool proceeds;
  } cases[] = {
      {"[ \"$1\" = --version ] && exit 127", true,
       ">>>> docker is not found on the system. Please install docker. You can follow: "
       "https://docs.docker.com/engine/install/",
       false},
      {"[ \"$1\" = compose ] && exit 1", true,
       "exit status 1\n>>>> docker-compose is installed with:\n docker-compose version 1.29.2\n\n"
       ">>>> Pre-requisites verification completed.\n",
       true},
      {"[ \"$1\" = compose ] && exit 1", false,
       "exit status 1\n>>>> docker compose is not found on the system. Please install docker compose. You can "
       "follow: https://docs.docker.com/compose/install/",
       false},
  };
  for (const auto& c : cases) {
    // A target left by an earlier case would make the existence checks below say nothing about
    // this one.
    fs::remove_all(target);
    host.Stub("docker", c.docker);
    if (c.composeV1) {
      host.Stub("docker-compose", "echo 'docker-compose version 1.29.2'");
    } else {
      // The earlier cases installed the standalone tool; it has to go, or this case would find it
      // and proceed.
      fs::remove(host.bin + "/docker-compose");
    }
    auto r = host.Run({"setup", "appliance", "--skip-load-container", "--skip-db-setup", "--target-directory",
                       target});
    EXPECT_EQ(r.status, 0);
    // A run that proceeds prints more after the checks, so its text is searched for; a run that
    // stops must end with it.
    if (c.proceeds) {
      EXPECT_NE(r.out.find(c.expectedTail), std::string::npos) << r.out;
      EXPECT_TRUE(fs::exists(target));
    } else {
      EXPECT_TRUE(r.out.ends_with(c.expectedTail)) << r.out;
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

// The pointer file's place depends on the user name, so a failing whoami stops setup at that step.
// The target has been created by then, but no edit has begun, which is why the word Updated must
// not appear.
TEST_F(ApplianceSetup, UnknownUserCannotWriteThePointerFile) {
  host.Stub("whoami", "exit 1");
  auto r = host.Run({"setup", "appliance", "--skip-load-container", "--skip-db-setup", "--target-directory",
                     target});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with(" is created\nCouldn't get the current user.\n>>>>  \n"
                              ">>>> Failed to write configs with error exit status 1\n"))
      << r.out;
  EXPECT_EQ(r.out.find("Updated"), std::string::npos);
}

// The full run without skips. Besides the messages, it checks the exact engine calls in order,
// that the password travels through the environment and not the arguments, and that the
// credentials script is gone afterwards.
TEST_F(ApplianceSetup, LoadsImagesUnderTheIndicatorAndSeedsTheDatabase) {
  // A sparse 3 MiB archive: the size line shows whole megabytes.
  harness::WriteText(host.bundle + "/containers.tar", "");
  // 3 * 1048576 + 1000 is 3146728 bytes, a little over 3 MiB, and must still be shown as 3 MB, so
  // rounding up would fail.
  fs::resize_file(host.bundle + "/containers.tar", 3 * 1048576 + 1000);
  auto r = host.Run({"setup", "appliance", "--target-directory", target});
  ASSERT_EQ(r.status, 0) << r.err;
  std::string password = envValue(target + "/korvelenv", "DB_PASSWORD");
  ASSERT_EQ(password.size(), 16u);

  size_t load = r.out.find(">>>> Loading appliance into memory (3 MB). This can take a few minutes...\n");
  ASSERT_NE(load, std::string::npos) << r.out;
  // Whatever frames were drawn, the indicator ends with "\r" before the empty line.
  EXPECT_NE(r.out.find("\r\n    ✓ Loaded image: reg/webapp:1.0\n    ✓ Loaded image: reg/db:7\n"
                       ">>>> Completed loading containers into the memory.\n"
                       ">>>> Starting database setup.\n"
                       ">>>> Using DB image: 482910376154.registry.example/db-service:7.0\n"
                       ">>>> Starting database seeding.\n"
                       ">>>> Getting ready... Please wait\n"
                       ">>>> User created successfully\n"
                       ">>>> Database set up completed.\n"
                       ">>>> Indexes applied successfully\n"
                       ">>>> Setup Completed. You can start the system by running sudo kvctl start appliance.\n",
                       load),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("✓ \n"), std::string::npos) << "empty load lines print nothing";

  // Builds the expected call for one database script. The -e options name variables without
  // values; docker then takes the values from the environment of the calling process, which keeps
  // the password off the command line.
  auto shell = [&](const std::string& script) {
    return std::string("docker exec -e KV_DB_USER -e KV_DB_PASSWORD db-service sh -c ") +
           appliance_test::kDatabaseShell + " sh " + script;
  };
  // The order carries meaning: the container name is looked up before the run, the scripts are
  // copied before they are executed, the user is created before the indexes are applied, and the
  // temporary container is removed last.
  EXPECT_EQ(host.Commands("docker"),
            (std::vector<std::string>{
                "docker --version", "docker compose version", "docker load -i containers.tar",
                "docker container inspect db-service", "docker run -d --name db-service -e MONGO_INITDB_ROOT_USERNAME -e MONGO_INITDB_ROOT_PASSWORD -v " +
                    target + "/mongodb/data/db:/data/db -p 27017:27017 "
                             "482910376154.registry.example/db-service:7.0",
                "docker cp " + target + "/korvel-db-setup-appliance.js db-service:/tmp/korvel-db-setup-appliance.js",
                "docker cp " + target + "/indexesToBeApplied.js db-service:/tmp/indexesToBeApplied.js",
                "docker cp " + host.hostRoot + "/tmp/dbcreds.js db-service:/tmp/dbcreds.js",
                shell("/tmp/korvel-db-setup-appliance.js"), shell("/tmp/dbcreds.js"),
                shell("/tmp/indexesToBeApplied.js"), "docker rm db-service -f"}));

  auto calls = host.Calls("docker");
  // Index 2 is the load call. The archive is named by a relative path, so the call has to start in
  // the bundle directory.
  EXPECT_EQ(calls[2].dir, host.bundle);
  for (const auto& c : calls) {
    for (const auto& a : c.args) EXPECT_EQ(a.find(password), std::string::npos) << a;
    if (c.args[0] == "run") {
      EXPECT_EQ(c.env.at("MONGO_INITDB_ROOT_USERNAME"), "revarodi");
      EXPECT_EQ(c.env.at("MONGO_INITDB_ROOT_PASSWORD"), password);
    }
    if (c.args[0] == "exec") {
      EXPECT_EQ(c.env.at("KV_DB_USER"), "revarodi");
      EXPECT_EQ(c.env.at("KV_DB_PASSWORD"), password);
    }
    if (c.args[0] == "cp" && c.args[2] == "db-service:/tmp/dbcreds.js") {
      EXPECT_EQ(readFile(c.record + "/copied"),
                "var korveluser = { \"user\": \"revarodi\", \"pwd\": \"" + password +
                    "\", \"roles\": [\"readWrite\", \"dbAdmin\" ] };\nuse kv-db;\ndb.createUser(korveluser);");
      EXPECT_EQ(readFile(c.record + "/mode"), "600\n");
    }
  }
  EXPECT_FALSE(fs::exists(host.hostRoot + "/tmp/dbcreds.js"));
}

// With no archive there is no size to show, so the loading line comes without one. The failed load
// ends setup, although the status is 0, and the last engine call shows that no database step
// followed.
TEST_F(ApplianceSetup, LoadWithoutArchiveFailsAndStops) {
  host.Stub("docker", "[ \"$1\" = load ] && { echo 'open containers.tar: no such file' >&2; exit 1; }");
  auto r = host.Run({"setup", "appliance", "--target-directory", target});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("containers.tar does not exist\n"), std::string::npos);
  EXPECT_NE(r.out.find(">>>> Loading appliance into the memory. This can take a few minutes...\n"),
            std::string::npos);
  EXPECT_TRUE(r.out.ends_with("\r\n>>>> Failed to load containers with error:\n exit status 1\n")) << r.out;
  EXPECT_NE(r.err.find("open containers.tar: no such file"), std::string::npos) << "engine errors pass through";
  EXPECT_EQ(host.Commands("docker").back(), "docker load -i containers.tar");
}

// Each case breaks one database step and checks the last message, the status and the last engine
// call. Only the failing setup script gives status 1; the other stops return 0.
TEST_F(ApplianceSetup, DatabaseInitialisationStops) {
  // The ten filler keys, k0 to k9, push the image to the eleventh line after db-service:.
  std::string tenLines;
  for (int i = 0; i < 10; ++i) tenLines += "    k" + std::to_string(i) + ": v\n";
  struct Case {
    std::string name;
    std::string docker;  // snippet
    std::string compose;  // replaces the bundle compose file when not empty
    std::string expectedTail;
    int status;
    std::string lastDocker;
  } cases[] = {
      {"commented image", "",
       "services:\n  db-service:\n    # image: reg/db:1\n    x: y\n",
       ">>>> Starting database setup.\n>>>> Failed to find db-service image name in kvctl-compose.yaml\n", 0,
       "docker compose version"},
      // Ten lines after `db-service:` the image line no longer counts.
      {"image too far", "", "services:\n  db-service:\n" + tenLines + "    image: reg/db:1\n",
       ">>>> Failed to find db-service image name in kvctl-compose.yaml\n", 0, "docker compose version"},
      // The operator's container of that name is never removed.
      {"container present",
       "[ \"$1\" = container ] && exit 0; [ \"$1\" = run ] && { echo 'Conflict. The name is in use' >&2; exit 125; }",
       "",
       ">>>> db-service container is present on the machine. Please remove db-serivce container and restart "
       "the setup process\nexit status 125\n",
       0, "docker run"},
      // Created by the run but not started: it goes.
      {"not started",
       "[ \"$1\" = run ] && { : > \"$REC/../created\"; exit 127; }; "
       "[ \"$1\" = container ] && [ -e \"$REC/../created\" ] && exit 0",
       "",
       ">>>> db-service container is present on the machine. Please remove db-serivce container and restart "
       "the setup process\nexit status 127\n",
       0, "docker rm db-service -f"},
      {"setup script", "[ \"$1\" = exec ] && case \"$*\" in *korvel-db-setup*) exit 3;; esac",
       "", ">>>> Failed to seed data to Database with error:\n exit status 3\n", 1, "docker rm db-service -f"},
      // Whatever stops the seeding, the temporary container goes, so that
      // the next setup does not stop on its name.
      {"credentials", "[ \"$1\" = exec ] && case \"$*\" in *dbcreds*) exit 4;; esac", "",
       ">>>> Failed to seed creds to MongoDB with error:\n exit status 4\n", 0, "docker rm db-service -f"},
      {"indexes", "[ \"$1\" = exec ] && case \"$*\" in *indexes*) exit 5;; esac", "",
       ">>>> User created successfully\n>>>> Database set up completed.\n"
       ">>>> Failed to apply indexes to MongoDB with error:\n exit status 5\n",
       0, "docker rm db-service -f"},
      {"remove", "[ \"$1\" = rm ] && exit 6", "",
       ">>>> Indexes applied successfully\n>>>> Failed to delete DBService with error:\n exit status 6\n", 0,
       "docker rm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The recorded calls are cleared, or the last call and the removal count would take in earlier
    // cases.
    fs::remove_all(host.log);
    fs::create_directories(host.log);
    // Restores the compose file, which an earlier case may have replaced with its own text.
    host.WriteBundle(false);
    if (!c.compose.empty()) harness::WriteText(host.bundle + "/kvctl-compose.yaml", c.compose);
    host.Stub("docker", c.docker);
    auto r = host.Run({"setup", "appliance", "--skip-load-container", "--target-directory", target});
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(r.out.ends_with(c.expectedTail)) << r.out;
    EXPECT_EQ(r.out.find("Setup Completed"), std::string::npos);
    // Stops here when nothing was recorded, because calling back() on an empty list is undefined.
    ASSERT_FALSE(host.Commands("docker").empty());
    EXPECT_TRUE(host.Commands("docker").back().starts_with(c.lastDocker)) << ::testing::PrintToString(host.Commands("docker"));
    // Removed once: the last step's own removal is not repeated.
    auto removals = host.Commands("docker");
    EXPECT_LE(std::count(removals.begin(), removals.end(), "docker rm db-service -f"), 1);
    EXPECT_FALSE(fs::exists(host.hostRoot + "/tmp/dbcreds.js"));
  }
}

TEST_F(ApplianceSetup, CredentialsScriptLeavesTheHostWhenItsCopyFails) {
  // For cp the second word is the source path, so only the copy of the credentials script fails
  // and the two copies before it succeed.
  host.Stub("docker", "[ \"$1\" = cp ] && case \"$2\" in *dbcreds*) exit 1;; esac");
  auto r = host.Run({"setup", "appliance", "--skip-load-container", "--target-directory", target});
  EXPECT_EQ(r.status, 0);
  // Printed, then the next database shell run (stand-in: it succeeds) goes on.
  EXPECT_NE(r.out.find(">>>> Starting database seeding.\nexit status 1\n>>>> User created successfully\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(host.hostRoot + "/tmp/dbcreds.js"));
}

// A signal while the credentials script is on the host (here: while it is
// being copied): the script is removed, the engine call ended, status 128+N.
TEST_F(ApplianceSetup, SignalDuringTheDatabaseStepsRemovesTheCredentialsScript) {
  const std::string pidFile = host.base + "/engine.pid";
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    host.Stub("docker", "[ \"$1\" = cp ] && case \"$2\" in *dbcreds*) echo $$ > " + pidFile + "; kill -" +
                            std::to_string(sig) + " $PPID; exec sleep 30;; esac");
    auto r = host.Run({"setup", "appliance", "--skip-load-container", "--target-directory", target});
    // For example, SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143, SIGHUP is 1 and gives
    // 129.
    EXPECT_EQ(r.status, 128 + sig) << r.out << r.err;
    EXPECT_FALSE(fs::exists(host.hostRoot + "/tmp/dbcreds.js"));
    std::string pid = readFile(pidFile);
    ASSERT_FALSE(pid.empty());
    // Drops the newline that echo wrote. With it, the /proc path could not exist and the check
    // below would pass whatever happened.
    pid.pop_back();
    EXPECT_FALSE(fs::exists("/proc/" + pid)) << "the engine call outlived the run";
    // Removed so that the next signal's round cannot read this round's process id.
    fs::remove(pidFile);
  }
}

}  // namespace
