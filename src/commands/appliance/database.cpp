#include "commands/appliance/database.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <sstream>
#include <vector>

#include "commands/appliance/installation.hpp"
#include "commands/appliance/settings.hpp"
#include "base/exit.hpp"
#include "base/files.hpp"
#include "appliance_api/host_paths.hpp"
#include "base/signals.hpp"
#include "base/json_util.hpp"
#include "base/strings.hpp"

namespace appliance {

namespace {

// Names of the variables that carry the credentials into the container.
constexpr const char* kUserVariable = "KV_DB_USER";
// The statement below spells both variable names out again, so a rename has to be made there too.
constexpr const char* kPasswordVariable = "KV_DB_PASSWORD";
// A failed authentication ends the shell with a non-zero status.
constexpr const char* kAuthStatement =
    "try { db.getSiblingDB(\"admin\").auth(process.env.KV_DB_USER, process.env.KV_DB_PASSWORD); } "
    "catch (e) { print(e.message); quit(1); }";

base::ProcessResult dockerCopy(const std::string& from, const std::string& to) {
  return base::RunProcess(base::ProcessSpec({"docker", "cp", from, to}).Err(base::Stream::Inherit));
}

bool containerExists(const std::string& name) {
  return base::RunProcess(base::ProcessSpec({"docker", "container", "inspect", name})).ok();
}

// The temporary database container, removed by force when the seeding leaves
// it by any way other than its own last step, a signal included. Guarded
// from before it is run: a run that creates it and then fails to start it
// leaves it too. A container of that name from before is the operator's.
class TemporaryContainer {
 public:
  TemporaryContainer() : cleanup_(base::TrackCleanupCommand({"docker", "rm", "-f", kDbContainer})) {}
  TemporaryContainer(const TemporaryContainer&) = delete;
  TemporaryContainer& operator=(const TemporaryContainer&) = delete;
  ~TemporaryContainer() {
    if (!removed_) Remove();
  }
  // Nothing to remove: the engine made no container of that name.
  void Forget() {
    removed_ = true;
    base::UntrackCleanupCommand(cleanup_);
  }
  // The error of the removal, empty on success.
  std::string Remove() {
    removed_ = true;
    std::string error =
        base::RunProcess(base::ProcessSpec({"docker", "rm", kDbContainer, "-f"}).Err(base::Stream::Inherit)).error;
    base::UntrackCleanupCommand(cleanup_);
    return error;
  }

 private:
  int cleanup_;
  bool removed_ = false;
};

void copySeedDBFiles() {
  std::string target = readConfigDir();
  for (const char* script : {"korvel-db-setup-appliance.js", "indexesToBeApplied.js"}) {
    base::ProcessResult r = dockerCopy(target + "/" + script, std::string(kDbContainer) + ":/tmp/" + script);
    if (!r.ok()) {
      say(r.error);
      return;
    }
  }
}

void seedDB(const std::string& user, const std::string& password) {
  const std::string creds = appliance_api::HostPath("/tmp/dbcreds.js");
  // The script holds the password in clear: it leaves the host on every way
  // out, whether the copy worked or not, signals included.
  base::TempPathGuard guard(creds);
  std::string err = writeFreshFile(creds, credentialsScript(user, password), 0600);
  if (!err.empty()) {
    say(err);
    return;
  }
  base::ProcessResult copy = dockerCopy(creds, std::string(kDbContainer) + ":/tmp/dbcreds.js");
  guard.Reset("");
  if (!copy.ok()) {
    say(copy.error);
    return;
  }
  runDatabaseScriptOrExit(kDbContainer, user, password, "/tmp/korvel-db-setup-appliance.js", 15,
                          ">>>> Failed to seed data to Database with error:\n");
}

}  // namespace

std::string findDbImage(const std::string& composeText) {
  std::vector<std::string> lines;
  std::istringstream in(composeText);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("db-service:") == std::string::npos) continue;
    for (size_t j = i; j < lines.size() && j <= i + 10; ++j) {
      const std::string& l = lines[j];
      if (l.find("image:") == std::string::npos || l.find('#') != std::string::npos) continue;
      std::istringstream fields(l);
      std::string first, second;
      fields >> first >> second;
      return base::TrimSpace(second);
    }
  }
  return "";
}

std::string credentialsScript(const std::string& user, const std::string& password) {
  return "var korveluser = { \"user\": " + base::EncodeJson(user) + ", \"pwd\": " + base::EncodeJson(password) +
         ", \"roles\": [\"readWrite\", \"dbAdmin\" ] };\nuse kv-db;\ndb.createUser(korveluser);";
}

std::string writeFreshFile(const std::string& path, const std::string& content, unsigned mode) {
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return base::OsError("remove", path);
  return base::WriteFileMode(path, content, mode, O_CREAT | O_EXCL | O_NOFOLLOW);
}

base::ProcessResult runDatabaseShell(const std::string& container, const std::string& user,
                                     const std::string& password, const std::string& scriptInContainer) {
  // The database shell is started without credentials on its command line
  // (the container's process list shows it): the script's first statement
  // authenticates with the user and password it reads from its environment.
  // The script path reaches the inner shell as a positional parameter, so it
  // is never read as shell text.
  std::string inner = std::string("{ printf '%s\\n' '") + kAuthStatement +
                      "'; cat \"$1\"; } | /usr/bin/mongosh --quiet";
  return base::RunProcess(base::ProcessSpec({"docker", "exec", "-e", kUserVariable, "-e", kPasswordVariable,
                                             container, "sh", "-c", inner, "sh", scriptInContainer})
                              .Env(kUserVariable, user)
                              .Env(kPasswordVariable, password));
}

void runDatabaseScriptOrExit(const std::string& container, const std::string& user, const std::string& password,
                             const std::string& scriptInContainer, int waitDefault, const std::string& failure) {
  say(">>>> Getting ready... Please wait");
  waitSeconds(waitDefault);
  base::ProcessResult r = runDatabaseShell(container, user, password, scriptInContainer);
  if (!r.ok()) {
    say(failure, r.error);
    throw base::Exit{base::OutcomeKind::Failure, ""};
  }
}

bool initialiseDatabase(const std::string& target, const std::string& user, const std::string& password) {
  say(">>>> Starting database setup.");
  base::FileRead compose = base::ReadWholeFile(target + "kvctl-compose.yaml");
  std::string image = compose.error.empty() ? findDbImage(compose.content) : "";
  if (image.empty()) {
    say(">>>> Failed to find db-service image name in kvctl-compose.yaml");
    return false;
  }
  say(">>>> Using DB image: " + image);

  std::optional<TemporaryContainer> container;
  if (!containerExists(kDbContainer)) container.emplace();
  base::ProcessResult run = base::RunProcess(
      base::ProcessSpec({"docker", "run", "-d", "--name", kDbContainer, "-e", "MONGO_INITDB_ROOT_USERNAME",
                         "-e", "MONGO_INITDB_ROOT_PASSWORD", "-v", target + "/mongodb/data/db:/data/db", "-p",
                         "27017:27017", image})
          .Env("MONGO_INITDB_ROOT_USERNAME", user)
          .Env("MONGO_INITDB_ROOT_PASSWORD", password)
          .Err(base::Stream::Inherit));
  if (!run.ok()) {
    // Created but not started is still in the way of the next setup.
    if (container && !containerExists(kDbContainer)) container->Forget();
    container.reset();
    say(">>>> db-service container is present on the machine. Please remove db-serivce container and restart "
        "the setup process\n" +
        run.error);
    return false;
  }
  if (!container) container.emplace();
  waitSeconds(5);
  say(">>>> Starting database seeding.");
  copySeedDBFiles();
  seedDB(user, password);

  waitSeconds(5);
  if (base::ProcessResult r = runDatabaseShell(kDbContainer, user, password, "/tmp/dbcreds.js"); !r.ok()) {
    say(">>>> Failed to seed creds to MongoDB with error:\n", r.error);
    return false;
  }
  say(">>>> User created successfully");
  say(">>>> Database set up completed.");
  if (base::ProcessResult r = runDatabaseShell(kDbContainer, user, password, "/tmp/indexesToBeApplied.js");
      !r.ok()) {
    say(">>>> Failed to apply indexes to MongoDB with error:\n", r.error);
    return false;
  }
  say(">>>> Indexes applied successfully");
  waitSeconds(10);
  std::string error = container->Remove();
  if (!error.empty()) {
    say(">>>> Failed to delete DBService with error:\n", error);
    return false;
  }
  return true;
}

}  // namespace appliance
