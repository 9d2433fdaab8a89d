#include "commands/appliance/update_config.hpp"

#include <crypt.h>

#include <cerrno>
#include <memory>

#include "commands/appliance/compose.hpp"
#include "commands/appliance/database.hpp"
#include "commands/appliance/installation.hpp"
#include "commands/appliance/settings.hpp"
#include "base/console.hpp"
#include "base/exit.hpp"
#include "base/files.hpp"
#include "base/signals.hpp"
#include "base/format.hpp"
#include "appliance_api/host_paths.hpp"
#include "base/json_util.hpp"

namespace appliance {

namespace {

// False when a step before the database shell failed (printed).
bool updateDB(const std::string& composeFile, const std::string& dbUser, const std::string& dbPassword,
              const std::string& name, const std::string& email, const std::string& password) {
  std::string error;
  std::string hash = bcryptHash(password, error);
  if (hash.empty()) {
    say(error);
    return false;
  }
  const std::string script = appliance_api::HostPath("/tmp/modifyDBUser.js");
  // Owner-only and removed on every way out: the script holds the hash.
  base::TempPathGuard guard(script);
  if (std::string err = writeFreshFile(script, updateUserScript(email, name, hash), 0600); !err.empty()) {
    say(err);
    return false;
  }
  // The compose tool names the service's container after its project, not
  // after the service: ask it which one runs the database.
  std::string missing;
  const std::string container = serviceContainer(composeFile, kDbContainer, missing);
  if (container.empty()) {
    say(">>>> The database container is not running; start the appliance first (sudo kvctl start appliance):",
        missing);
    return false;
  }
  base::ProcessResult copy =
      base::RunProcess(base::ProcessSpec({"docker", "cp", script, container + ":/tmp/modifyDBUser.js"}));
  guard.Reset("");
  if (!copy.ok()) {
    say(copy.error);
    return false;
  }
  runDatabaseScriptOrExit(container, dbUser, dbPassword, "/tmp/modifyDBUser.js", 10,
                          ">>>> Failed to Modify Configuration data in Database with error:\n");
  return true;
}

}  // namespace

std::string bcryptHash(const std::string& password, std::string& error) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // With no random bytes passed in, libcrypt draws the salt from the system itself; cost 12 means
  // 2^12 = 4096 key-setup rounds.
  if (crypt_gensalt_rn("$2b$", 12, nullptr, 0, salt, sizeof salt) == nullptr) {
    error = std::string("bcrypt salt: ") + std::strerror(errno);
    return "";
  }
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(password.c_str(), salt, data.get(), sizeof *data);
  // Failure may show as a null pointer or as a string beginning with *, which no real hash does.
  if (hash == nullptr || hash[0] == '*') {
    error = std::string("bcrypt: ") + std::strerror(errno);
    return "";
  }
  // The hash points into data, so it is copied out before the wipe. explicit_bzero is used because
  // a plain memset just before the release could be optimised away.
  std::string result = hash;
  explicit_bzero(data.get(), sizeof *data);
  return result;
}

std::string updateUserScript(const std::string& email, const std::string& name, const std::string& hash) {
  return "use kv-db;\n"
         "db.users.updateOne({ \"admin\": true }, { \"$set\": { \"email\": " +
         base::EncodeJson(email) + ", \"name\": " + base::EncodeJson(name) + ", \"password\": " + base::EncodeJson(hash) +
         ", \"termsAccepted\": true } });\n";
}

cli::Result updateDBConfiguration(cli::Context& ctx) {
  std::optional<std::string> user = currentUser();
  if (!user) say("Couldn't get the current user.");
  std::string pointer = pointerFileFor(user);
  if (!exists(pointer)) {
    say("Appliance config file is not present", base::OsError("stat", pointer));
    return cli::Reported();
  }
  base::FileRead target = base::ReadWholeFile(pointer);
  if (!target.error.empty()) {
    say("File reading error", target.error);
    return cli::Reported();
  }
  const std::string email = ctx.String("email");
  const std::string password = ctx.String("password");
  const std::string name = ctx.String("username");
  if (email.empty() || password.empty() || name.empty()) {
    say("Please provide all 3 values for username, password and email.");
    return cli::Reported();
  }
  EnvFile env = readKorvelEnv(target.content + "/korvelenv");
  if (!env.error.empty()) {
    say("Error in reading file korvelenv", env.error);
    return cli::Reported();
  }
  for (const char* key : {"DB_USER", "DB_PASSWORD"}) {
    if (env.values.count(key) == 0) {
      base::Out(base::Sprintf("Key '%s' not found\n", key));
      return cli::Reported();
    }
  }
  if (!updateDB(target.content + "/kvctl-compose.yaml", env.values["DB_USER"], env.values["DB_PASSWORD"], name, email,
                password)) {
    return cli::Reported();
  }
  say(">>>> Successfully updated configuration. Proceed to Login with your new credentials");
  return cli::Ok();
}

extern const cli::CommandSpec kUpdateConfig{
    .name = "config",
    .usage = "Update the configuration for Korvel Enterprise Edition",
    .flags = {
        cli::Flag::Text("email", "Provide email adddress to setup the default user account"),
        cli::Flag::Text("username", "Provide username in double quotes"),
        cli::Flag::Text("password", "Provide password for default user account"),
    },
    .action = updateDBConfiguration,
};

}  // namespace appliance
