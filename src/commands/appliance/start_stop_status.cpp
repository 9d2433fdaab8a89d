#include "commands/appliance/start_stop_status.hpp"

#include "commands/appliance/compose.hpp"
#include "commands/appliance/installation.hpp"
#include "base/files.hpp"
#include "base/process.hpp"

namespace appliance {

namespace {

struct ComposeAction {
  std::vector<std::string> subcommand;
  const char* userMessage;
  const char* failure;  // nullptr: the error alone
};

bool runCompose(const ComposeAction& action) {
  std::optional<std::string> user = currentUser();
  if (!user) say(action.userMessage);
  std::string pointer = pointerFileFor(user);
  if (!exists(pointer)) {
    say("Appliance config file doesn't present", base::OsError("stat", pointer));
    return false;
  }
  base::FileRead target = base::ReadWholeFile(pointer);
  if (!target.error.empty()) {
    say("File reading error", target.error);
    return false;
  }
  std::string compose = checkDockerCompose();
  if (compose == "error") return false;

  std::vector<std::string> args = {"-f", target.content + "/kvctl-compose.yaml"};
  args.insert(args.end(), action.subcommand.begin(), action.subcommand.end());
  base::ProcessResult r = base::RunProcess(
      base::ProcessSpec(composeCommand(compose, args)).Out(base::Stream::Inherit).Err(base::Stream::Inherit));
  if (!r.ok()) {
    if (action.failure != nullptr) {
      say(action.failure, r.error);
    } else {
      say(r.error);
    }
    return false;
  }
  return true;
}

}  // namespace

bool StartKorvel() {
  // `-d` detaches, so the command returns instead of following the containers' output.
  return runCompose({{"up", "-d"},
                     "StartAppliance Failed : Couldn't get the current user.",
                     ">>>> Failed to start appliance with error:\n"});
}

bool StopKorvel() {
  return runCompose(
      {{"down"}, "Couldn't get the current user.", ">>>> Failed to stop appliance enterprise with error:\n"});
}

bool CheckStatusKorvel() { return runCompose({{"ps"}, "Couldn't get the current user.", nullptr}); }

cli::Result startAppliance(cli::Context&) {
  return StartKorvel() ? cli::Ok() : cli::Reported();
}

cli::Result stopAppliance(cli::Context&) {
  return StopKorvel() ? cli::Ok() : cli::Reported();
}

cli::Result StatusKorvel(cli::Context&) {
  return CheckStatusKorvel() ? cli::Ok() : cli::Reported();
}

extern const cli::CommandSpec kStartAppliance{
    .name = "appliance",
    .usage = "start Korvel Enterprise",
    .action = startAppliance,
};

extern const cli::CommandSpec kStatusAppliance{
    .name = "appliance",
    .usage = "Check status of Korvel Enterprise",
    .action = StatusKorvel,
};

extern const cli::CommandSpec kStopAppliance{
    .name = "appliance",
    .usage = "stop Korvel Enterprise",
    .action = stopAppliance,
};

}  // namespace appliance
