#include "commands/appliance/setup.hpp"

#include <filesystem>
#include <map>

#include "commands/appliance/compose.hpp"
#include "commands/appliance/database.hpp"
#include "commands/appliance/directories.hpp"
#include "commands/appliance/edits.hpp"
#include "commands/appliance/image_load.hpp"
#include "commands/appliance/installation.hpp"
#include "base/console.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "base/password.hpp"
#include "base/process.hpp"

namespace appliance {

namespace {

// Goes to both the file edits and the database step, which have to agree on it.
constexpr const char* kDbUser = "revarodi";

// Copied to the target; setup cannot go on without them.
const char* const kRequiredFiles[] = {"kvctl-compose.yaml", "korvelenv", "korvel-db-setup-appliance.js",
                                      "indexesToBeApplied.js"};
// Only looked for and reported when missing; prepareTarget neither copies nor demands them.
const char* const kOptionalFiles[] = {"containers.tar", "yelt-x64", "yeltk8s-x64", "yelt-mcp-server-linux"};

void printBanner() {
  base::Out(
      "\n"
      "██╗   ██╗███████╗██╗     ████████╗\n"
      "╚██╗ ██╔╝██╔════╝██║     ╚══██╔══╝\n"
      " ╚████╔╝ █████╗  ██║        ██║   \n"
      "  ╚██╔╝  ██╔══╝  ██║        ██║   \n"
      "   ██║   ███████╗███████╗   ██║   \n"
      "   ╚═╝   ╚══════╝╚══════╝   ╚═╝   \n"
      " Korvel AI — Appliance Setup\n"
      "\t\n");
}

// Pre-checks up to the compose tool; false when setup must stop.
bool verifyPrerequisites() {
  say(">>>> Pre-requisites verification started.");
  for (const char* file : kRequiredFiles) {
    if (!exists(file)) base::Out(base::Sprintf("%s does not exist\n", file));
  }
  for (const char* file : kOptionalFiles) {
    if (!exists(file)) base::Out(base::Sprintf("%s does not exist\n", file));
  }
  base::ProcessResult docker =
      base::RunProcess(base::ProcessSpec({"docker", "--version"}).Out(base::Stream::Capture));
  if (!docker.ok()) {
    base::Out(
        ">>>> docker is not found on the system. Please install docker. You can follow: "
        "https://docs.docker.com/engine/install/");
    return false;
  }
  say(">>>> docker is installed with:\n", docker.out);
  if (checkDockerCompose() == "error") return false;
  say(">>>> Pre-requisites verification completed.");
  return true;
}

bool makeTarget(const std::string& target) {
  if (exists(target)) {
    say(">>>> Target Directory " + target + " is already present");
    return true;
  }
  base::ProcessResult r = base::RunProcess(base::ProcessSpec({"mkdir", "--", target}));
  if (!r.ok()) {
    say(r.error);
    return false;
  }
  say(">>>> Target Directory " + target + " is created");
  return true;
}

// The engine gives a database its root password only when its data folder
// is empty: over an installation whose database holds files, the password of
// the installed env file is kept (a new one would be refused). False when
// the database is there but its password is not, before anything changed.
bool keepInstalledPassword(const std::string& target, std::string& password) {
  const std::string data = target + "mongodb/data/db";
  std::error_code ec;
  if (!std::filesystem::is_directory(data, ec) || std::filesystem::is_empty(data, ec) || ec) return true;
  base::FileRead env = base::ReadWholeFile(target + "/korvelenv");
  std::map<std::string, std::string> values;
  if (env.error.empty()) parseKorvelEnv(env.content, values);
  auto kept = values.find("DB_PASSWORD");
  if (kept == values.end() || kept->second.empty()) {
    say(">>>> " + data + " already holds a database, but " + target +
        "korvelenv has no DB_PASSWORD for it. Restore that file or remove the database files, then run the setup "
        "again.");
    return false;
  }
  password = kept->second;
  say(">>>> Keeping the database password of the installation at " + target);
  return true;
}

bool copyBundle(const std::string& target) {
  for (const char* file : kRequiredFiles) {
    if (!exists(file)) {
      say(std::string(file) + " does not exists\n");
      say(">>>> Make sure to start setup from the directory where you have the required files:\n"
          "1. kvctl-compose.yaml\n2. korvelenv\n3. korvel-db-setup-appliance.js\n4. indexesToBeApplied.js");
      return false;
    }
    base::ProcessResult r = base::RunProcess(base::ProcessSpec({"cp", "--", file, target + "/" + file}));
    if (!r.ok()) {
      say(">>>> Failed to move file to target work directory with error ", r.error);
      return false;
    }
  }
  return true;
}

bool writePointerFile(const std::string& target) {
  std::optional<std::string> user = currentUser();
  if (!user) say("Couldn't get the current user.");
  std::string dir = configDirFor(user);
  if (!exists(dir)) {
    base::ProcessResult r =
        base::RunProcess(base::ProcessSpec({"mkdir", "--", dir}).Out(base::Stream::Capture));
    if (!r.ok()) {
      say(">>>> ", r.out);
      say(">>>> Failed to write configs with error", r.error);
      return false;
    }
  }
  std::string err = base::WriteFile(dir + "system.config", target);
  if (!err.empty()) {
    say(err);
    return false;
  }
  return true;
}

}  // namespace

cli::Result SetupKorvel(cli::Context& ctx) {
  printBanner();
  std::string password = base::PasswordGenerator(16);
  const std::string target = targetDirectory(ctx.String("target-directory"));
  say(">>>> Appliance will be installed at:", target);

  if (!verifyPrerequisites()) return cli::Reported();
  say(">>>> Appliance setup started.");
  if (!makeTarget(target) || !keepInstalledPassword(target, password) || !copyBundle(target)) {
    return cli::Reported();
  }
  if (!writePointerFile(target)) return cli::Reported();
  if (!editInstalledFiles(target, kDbUser, password)) return cli::Reported();
  if (!createDirectories(target)) return cli::Reported();
  if (!moveTools(target)) return cli::Reported();

  if (ctx.Bool("skip-load-container")) {
    say(">>>> As selected, skipped the container loading operation.");
  } else if (!loadContainers()) {
    return cli::Reported();
  }
  if (!ctx.Bool("skip-db-setup") && !initialiseDatabase(target, kDbUser, password)) return cli::Reported();
  say(">>>> Setup Completed. You can start the system by running sudo kvctl start appliance.");
  return cli::Ok();
}

extern const cli::CommandSpec kSetupAppliance{
    .name = "appliance",
    .usage = "Setup Appliance",
    .flags = {
        cli::Flag::Bool("skip-load-container",
                        "Provide this options if you want to skip loading container to the memory"),
        cli::Flag::Bool(
            "skip-db-setup",
            "Provide this options if you want to skip running db-service in a container to the memory"),
        cli::Flag::Text("target-directory", "target directory without / at the end"),
    },
    .action = SetupKorvel,
};

}  // namespace appliance
