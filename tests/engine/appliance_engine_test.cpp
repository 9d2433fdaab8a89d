// The appliance lifecycle commands against the private engine: setup, start,
// status, stop, update config and patch, as an operator runs them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/appliance_fixture.hpp"
#include "engine/engine_fixture.hpp"

namespace {

using namespace engine_test;

unsigned modeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Command lines that hold `secret`, kvctl's own excepted (the account
// password of update config is one of its flags).
std::vector<std::string> carrying(const std::set<std::string>& commandLines, const std::string& secret) {
  std::vector<std::string> found;
  for (const auto& line : commandLines) {
    if (has(line, secret) && !line.starts_with(KVCTL_BINARY)) found.push_back(line);
  }
  return found;
}

class ApplianceOnEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    base = kv.home();
    hostRoot = base + "/host";
    bundle = base + "/bundle";
    elsewhere = base + "/elsewhere";
    for (const auto& d : {hostRoot + "/root", hostRoot + "/tmp", hostRoot + "/opt", elsewhere}) {
      fs::create_directories(d);
    }
    WriteBundle(bundle);
    kv.cwd = bundle;
    kv.env["PATH"] = kPath;
    kv.env["KV_HOST_ROOT"] = hostRoot;
    kv.env["KV_DB_WAIT_SECONDS"] = "0";
    kv.killAfterMs = 120000;
    EnsureBundleImages();
  }
  void TearDown() override {
    // The engine is this run's own: nothing one test started meets the next.
    std::vector<std::string> rm = {"rm", "-f"};
    for (const auto& id : AllContainers()) rm.push_back(id);
    if (rm.size() > 2) Docker(rm);
  }

  harness::RunResult kvctl(const std::vector<std::string>& args, const std::string& cwd = "",
                           const std::map<std::string, std::string>& env = {}) {
    std::string was = kv.cwd;
    if (!cwd.empty()) kv.cwd = cwd;
    harness::RunResult r = kv.Run(args, env);
    kv.cwd = was;
    return r;
  }
  std::string pointer() const { return harness::ReadText(hostRoot + "/root/.appliance/system.config"); }

  harness::Kvctl kv;
  std::string base, hostRoot, bundle, elsewhere;
};

// Installed from the bundle folder with a relative target, then run from
// another folder: the target is absolute everywhere it is written, so the
// engine takes the volume and the other commands find the installation.
TEST_F(ApplianceOnEngine, SetupStartStatusUpdateConfigStop) {
  fs::copy_file(ImageArchives().bundle, bundle + "/containers.tar");
  ASSERT_EQ(Docker({"rmi", kDbImage, kWebImage}).status, 0);

  CommandLines watch;
  auto setup = kvctl({"setup", "appliance", "--target-directory", "inst-rel"});
  auto seen = watch.Stop();
  const std::string T = bundle + "/inst-rel/";
  ASSERT_EQ(setup.status, 0) << setup.out << setup.err;
  EXPECT_TRUE(has(setup.out, ">>>> Appliance will be installed at: " + T + "\n")) << setup.out;
  for (const auto& image : {kDbImage, kWebImage}) {
    EXPECT_TRUE(has(setup.out, "\n    ✓ Loaded image: " + image + "\n")) << setup.out;
  }
  EXPECT_TRUE(setup.out.ends_with(">>>> Indexes applied successfully\n"
                                  ">>>> Setup Completed. You can start the system by running sudo kvctl start "
                                  "appliance.\n"))
      << setup.out;
  EXPECT_EQ(pointer(), T);
  EXPECT_TRUE(ImagePresent(kDbImage) && ImagePresent(kWebImage));

  const std::string password = EnvValue(T + "korvelenv", "DB_PASSWORD");
  ASSERT_EQ(password.size(), 16u);
  EXPECT_EQ(EnvValue(T + "korvelenv", "DB_USER"), "revarodi");
  EXPECT_EQ(EnvValue(T + "korvelenv", "DB_URL_WITH_PORT"), "db-service:27017");
  const std::string compose = harness::ReadText(T + "kvctl-compose.yaml");
  EXPECT_TRUE(has(compose, "      MONGO_INITDB_ROOT_PASSWORD: " + password + "\n")) << compose;
  EXPECT_TRUE(has(compose, "      - " + T + "mongodb/data/db:/data/db\n")) << compose;
  EXPECT_EQ(modeOf(T + "korvelenv"), 0600u);
  EXPECT_EQ(modeOf(T + "kvctl-compose.yaml"), 0600u);
  for (const char* dir : {"shared", "shared/webapp", "mongodb", "mongodb/data/db"}) {
    EXPECT_EQ(modeOf(T + dir), 0777u) << dir;
  }
  // The database took the generated account, and every script ran signed in.
  EXPECT_EQ(harness::ReadText(T + "mongodb/data/db/root-account"), "revarodi:" + password);
  auto calls = DatabaseCalls(T);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(has(calls[0].input, "settings.insertOne"));
  EXPECT_TRUE(has(calls[1].input, "db.createUser(korveluser);"));
  EXPECT_TRUE(has(calls[2].input, "createIndex"));
  for (const auto& c : calls) EXPECT_TRUE(c.authenticated) << c.input;
  EXPECT_TRUE(AllContainers().empty()) << "the temporary database container is left";

  EXPECT_FALSE(fs::exists(hostRoot + "/tmp/dbcreds.js"));
  EXPECT_EQ(carrying(seen, password), std::vector<std::string>{});

  auto start = kvctl({"start", "appliance"}, elsewhere);
  EXPECT_EQ(start.status, 0) << start.out << start.err;
  EXPECT_TRUE(has(start.out, ">>>> docker-compose is installed with:\n docker-compose version 1.29.2")) << start.out;
  EXPECT_EQ(RunningImages(), (std::vector<std::string>{kDbImage, kWebImage}));

  auto status = kvctl({"status", "appliance"}, elsewhere);
  EXPECT_EQ(status.status, 0);
  EXPECT_TRUE(has(status.out, "inst-rel_db-service_1") && has(status.out, "inst-rel_webapp_1")) << status.out;

  // The compose tool names the database container after the project; update
  // config finds it through the tool.
  const std::vector<std::string> update = {"update", "config", "--email", "admin@example.com", "--username",
                                           "Ada \"Root\"", "--password", "N3w-pass word"};
  CommandLines watchUpdate;
  auto updated = kvctl(update, elsewhere);
  seen = watchUpdate.Stop();
  EXPECT_EQ(updated.status, 0) << updated.err;
  EXPECT_EQ(updated.out,
            ">>>> Getting ready... Please wait\n"
            ">>>> Successfully updated configuration. Proceed to Login with your new credentials\n");
  calls = DatabaseCalls(T);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_TRUE(calls[3].authenticated);
  EXPECT_TRUE(has(calls[3].input, "\"email\": \"admin@example.com\", \"name\": \"Ada \\\"Root\\\"\", \"password\": "
                                  "\"$2b$12$"))
      << calls[3].input;
  EXPECT_EQ(carrying(seen, password), std::vector<std::string>{});
  EXPECT_EQ(carrying(seen, "N3w-pass"), std::vector<std::string>{});

  auto stop = kvctl({"stop", "appliance"}, elsewhere);
  EXPECT_EQ(stop.status, 0) << stop.out << stop.err;
  EXPECT_TRUE(AllContainers().empty());

  // With the appliance stopped there is no database container to change.
  auto stopped = kvctl(update, elsewhere);
  EXPECT_EQ(stopped.status, 0);
  EXPECT_TRUE(stopped.out.starts_with(">>>> The database container is not running; start the appliance first"))
      << stopped.out;
  EXPECT_FALSE(has(stopped.out, "Successfully updated"));
  EXPECT_EQ(DatabaseCalls(T).size(), 4u);
}

// The database keeps the root password it was first given; a second setup
// over the installation keeps it too, and no failure leaves the temporary
// container behind.
TEST_F(ApplianceOnEngine, SetupAgainOverAnInstallationKeepsItsDatabase) {
  const std::string T = base + "/inst/";
  const std::vector<std::string> setup = {"setup", "appliance", "--skip-load-container", "--target-directory", T};
  auto first = kvctl(setup);
  ASSERT_EQ(first.status, 0) << first.out;
  const std::string password = EnvValue(T + "korvelenv", "DB_PASSWORD");
  ASSERT_EQ(password.size(), 16u);

  auto again = kvctl(setup);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_TRUE(has(again.out, ">>>> Keeping the database password of the installation at " + T + "\n")) << again.out;
  EXPECT_TRUE(has(again.out, ">>>> Setup Completed.")) << again.out;
  EXPECT_EQ(EnvValue(T + "korvelenv", "DB_PASSWORD"), password);
  EXPECT_TRUE(has(harness::ReadText(T + "kvctl-compose.yaml"), "MONGO_INITDB_ROOT_PASSWORD: " + password + "\n"));
  EXPECT_EQ(harness::ReadText(T + "mongodb/data/db/root-account"), "revarodi:" + password);
  auto calls = DatabaseCalls(T);
  ASSERT_EQ(calls.size(), 6u);
  for (const auto& c : calls) EXPECT_TRUE(c.authenticated) << c.input;
  EXPECT_TRUE(AllContainers().empty());

  // A setup script that fails ends setup with status 1; the container goes.
  harness::WriteText(bundle + "/korvel-db-setup-appliance.js", "FAIL-ON-PURPOSE\n");
  auto failed = kvctl(setup);
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(failed.out.ends_with(">>>> Failed to seed data to Database with error:\n exit status 1\n"))
      << failed.out;
  EXPECT_TRUE(AllContainers().empty()) << "the temporary database container is left";

  // A signal while the temporary container runs: the container goes with the run.
  pid_t pid = kv.Start(setup, {{"KV_DB_WAIT_SECONDS", "60"}});
  for (int i = 0; i < 300 && AllContainers().empty(); ++i) usleep(100 * 1000);
  ASSERT_FALSE(AllContainers().empty()) << "setup never started its database container";
  kill(pid, SIGTERM);
  int waited = 0;
  ASSERT_EQ(waitpid(pid, &waited, 0), pid);
  EXPECT_TRUE(WIFEXITED(waited) && WEXITSTATUS(waited) == 128 + SIGTERM) << waited;
  EXPECT_TRUE(AllContainers().empty()) << "a signal left the temporary database container";

  // Database files without their password: refused before anything changes.
  harness::WriteText(T + "korvelenv", "DB_USER=revarodi\n");
  const std::string composeBefore = harness::ReadText(T + "kvctl-compose.yaml");
  auto refused = kvctl(setup);
  EXPECT_EQ(refused.status, 0);
  EXPECT_TRUE(refused.out.ends_with(">>>> " + T + "mongodb/data/db already holds a database, but " + T +
                                    "korvelenv has no DB_PASSWORD for it. Restore that file or remove the database "
                                    "files, then run the setup again.\n"))
      << refused.out;
  EXPECT_EQ(harness::ReadText(T + "korvelenv"), "DB_USER=revarodi\n");
  EXPECT_EQ(harness::ReadText(T + "kvctl-compose.yaml"), composeBefore);
  EXPECT_TRUE(AllContainers().empty());
}

// Patch moves services to new images: never rewriting the compose file
// without its backup, and starting the appliance again either way.
TEST_F(ApplianceOnEngine, PatchAllAndOneServiceAndNeverWithoutABackup) {
  const std::string T = base + "/inst/";
  ASSERT_EQ(kvctl({"setup", "appliance", "--skip-load-container", "--skip-db-setup", "--target-directory", T}).status,
            0);
  ASSERT_EQ(kvctl({"start", "appliance"}).status, 0);
  ASSERT_EQ(RunningImages(), (std::vector<std::string>{kDbImage, kWebImage}));
  const std::string installed = T + "kvctl-compose.yaml";
  const std::string original = harness::ReadText(installed);
  auto backups = [&] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(T)) n += e.path().filename().string().starts_with("kvctl-compose.yaml_");
    return n;
  };

  // No sudo on this host: the backup cannot be made, so nothing is rewritten.
  static constexpr const char* kNoSudo[] = {"docker", "docker-compose", "whoami", "cp", "mkdir", "sh", "cat"};
  const std::string tools = appliance_test::ApplianceHost::LinkHostTools(base + "/no-sudo", kNoSudo);
  auto unbacked = kvctl({"patch", "appliance", "--skip-load-container", "--webapp", "1.1"}, "", {{"PATH", tools}});
  EXPECT_EQ(unbacked.status, 1) << unbacked.out << unbacked.err;
  EXPECT_TRUE(has(unbacked.out, ">>>> File not found\n>>>> Patch not applied: the compose file is left unchanged, "
                                "as no backup of it could be made.\n"))
      << unbacked.out;
  EXPECT_TRUE(unbacked.out.ends_with(">>>> Application is started\n")) << unbacked.out;
  EXPECT_EQ(harness::ReadText(installed), original);
  EXPECT_EQ(backups(), 0);
  EXPECT_EQ(RunningImages(), (std::vector<std::string>{kDbImage, kWebImage}));

  // --all: the bundle's changed web image, loaded from its archive; the
  // database's line is protected.
  Docker({"rmi", kWebImageNext});
  ASSERT_FALSE(ImagePresent(kWebImageNext));
  fs::copy_file(ImageArchives().patch, bundle + "/containers.tar");
  std::string next = kBundleCompose;
  next.replace(next.find("webapp:1.0"), 10, "webapp:1.1");
  next.replace(next.find("db-service:7.0"), 14, "db-service:7.1");
  harness::WriteText(bundle + "/kvctl-compose.yaml", next);
  auto all = kvctl({"patch", "appliance", "--all"});
  EXPECT_EQ(all.status, 0) << all.out << all.err;
  EXPECT_TRUE(has(all.out, ">>>> Appliance stopped\n>>>> New docker images loaded\n"
                           ">>>> Original compose.yaml file backup done\n"
                           "Creating tbd.txt \n>>>> Patching for all services completed\n"))
      << all.out;
  EXPECT_TRUE(all.out.ends_with(">>>> Application is started\n")) << all.out;
  const std::string patched = harness::ReadText(installed);
  EXPECT_TRUE(has(patched, "    image: " + kWebImageNext + "\n")) << patched;
  EXPECT_TRUE(has(patched, "    image: " + kDbImage + "\n")) << patched;
  EXPECT_EQ(backups(), 1);
  EXPECT_FALSE(fs::exists(bundle + "/tbd.txt"));
  EXPECT_EQ(RunningImages(), (std::vector<std::string>{kDbImage, kWebImageNext}));

  // One service's tag.
  auto one = kvctl({"patch", "appliance", "--skip-load-container", "--webapp", "1.0"});
  EXPECT_EQ(one.status, 0) << one.out << one.err;
  EXPECT_TRUE(has(one.out, ">>>> Patching for webapp completed\n")) << one.out;
  EXPECT_EQ(RunningImages(), (std::vector<std::string>{kDbImage, kWebImage}));
  EXPECT_EQ(backups(), 2);

  EXPECT_EQ(kvctl({"stop", "appliance"}).status, 0);
  EXPECT_TRUE(AllContainers().empty());
}

}  // namespace
