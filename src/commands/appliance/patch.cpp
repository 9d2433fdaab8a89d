/*
 * Moves an installed appliance to new image tags by editing its compose file between a stop and a
 * start. PatchKorvel drives the run: stop, load images, back up the compose file, set the tags
 * given by flag, apply the bundle's changes for --all, start. For --all, changedImages compares
 * the bundle with the installed file, the result passes through a scratch file, and applyImageTag
 * puts each tag into the text. The bundle, the image archive and the scratch file are all looked
 * up in the working directory, so the command has to run from the bundle's folder.
 */
#include "commands/appliance/patch.hpp"

#include <fcntl.h>
#include <re2/re2.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <sstream>

#include "commands/appliance/installation.hpp"
#include "commands/appliance/settings.hpp"
#include "commands/appliance/start_stop_status.hpp"
#include "base/console.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "base/lines.hpp"
#include "base/process.hpp"
#include "appliance_api/sed_service.hpp"
#include "base/time_format.hpp"

namespace appliance {

namespace {

constexpr const char* kScratch = "tbd.txt";

// Each name serves both as a command-line flag and as the service passed to SedService, so an
// entry added here gains both.
const char* const kServices[] = {
    "activity-service",        "cloud-infra-service",
    "aws-lift-shift",          "core-engine",
    "discover-service-linux",  "discover-service-windows",
    "notification-service",    "report-service",
    "transform-service-linux", "transform-service-windows",
    "vault-service",           "webapp",
    "auth-gateway-service",    "discover-service-aix",
    "kv-user-guide",           "license-service",
    "pellam-service",          "db-service",
};

// Uses root's pointer file whoever runs the command, and ends the process when it cannot be read,
// so callers need no check for failure.
std::string readRootTarget() {
  base::FileRead r = base::ReadWholeFile(rootPointerFile());
  if (!r.error.empty()) fatalLog(r.error);
  return r.content;
}

void dockerLoad() {
  base::ProcessResult r = base::RunProcess(
      base::ProcessSpec({"sudo", "docker", "load", "-i", "containers.tar"}).Err(base::Stream::Inherit));
  // A failed load is printed and not returned; the patch goes on either way.
  say(r.ok() ? ">>>> New docker images loaded" : ">>>> Failed to load container");
}

// True when the backup exists.
bool copyOrigCompose() {
  std::string installed = readRootTarget() + "/kvctl-compose.yaml";
  // The suffix is taken once and kept in `backup`, so the copy and the check below look at the
  // same name even if the second changes in between.
  std::string backup = installed + "_" + backupSuffix();
  base::ProcessResult r = base::RunProcess(
      base::ProcessSpec({"sudo", "cp", "--", installed, backup}).Err(base::Stream::Inherit));
  bool done = r.ok() && exists(backup);
  say(done ? ">>>> Original compose.yaml file backup done" : ">>>> File not found");
  return done;
}

// Writes the changed images to the scratch file; the error, empty on success.
std::string writeScratch(const std::string& installedPath) {
  base::FileRead bundle = base::ReadWholeFile("kvctl-compose.yaml");
  if (!bundle.error.empty()) return bundle.error;
  base::FileRead installed = base::ReadWholeFile(installedPath);
  if (!installed.error.empty()) return installed.error;
  std::string text;
  // One reference per line in bundle order, the form patchAll reads back.
  for (const auto& image : changedImages(bundle.content, installed.content, registryAccount())) {
    text += image + "\n";
  }
  return base::WriteFile(kScratch, text);
}

void patchAll() {
  const std::string installedPath = readRootTarget() + "/kvctl-compose.yaml";
  say("Creating tbd.txt ");
  if (std::string err = writeScratch(installedPath); !err.empty()) {
    say(">>>> Failed to sed\n" + err);
  } else {
    say(">>>> Patching for all services completed");
  }

  base::FileRead scratch = base::ReadWholeFile(kScratch);
  if (!scratch.error.empty())
    fatalLog(base::Sprintf("Failed to open %s file: %s", kScratch, scratch.error.c_str()));
  base::FileRead installed = base::ReadWholeFile(installedPath);
  if (!installed.error.empty()) {
    fatalLog(base::Sprintf("Failed to read %s file: %s", installedPath.c_str(), installed.error.c_str()));
  }

  std::vector<std::string> lines;
  std::string scanError = scanLines(scratch.content, lines);
  // All tags are changed in this copy and written once after the loop, so ending before that write
  // leaves the installed file as it was.
  std::string content = installed.content;
  for (const auto& line : lines) {
    size_t colon = line.find(':');
    // Exactly one colon is accepted: "acct/webapp:1.2" splits into "acct/webapp" and "1.2". A
    // registry with a port, as in "host:5000/webapp:1.2", has two and is logged and skipped, as is
    // an empty line.
    if (colon == std::string::npos || line.find(':', colon + 1) != std::string::npos) {
      base::StdLog(base::Sprintf("Invalid line format in %s: %s", kScratch, line.c_str()));
      continue;
    }
    std::string name = line.substr(0, colon);
    // Matched anywhere in the name, because the registry path stands before the service. These two
    // are left out of --all and change through their own flags.
    if (name.find("db-service") != std::string::npos || name.find("license-service") != std::string::npos) {
      continue;
    }
    // An image the installed file does not name is logged and the rest still apply; no new service
    // is added.
    if (!applyImageTag(content, name, line.substr(colon + 1))) {
      base::StdLog(
          base::Sprintf("Old tag not found for image %s in %s", name.c_str(), installedPath.c_str()));
    }
  }
  if (std::string err = base::WriteFileMode(installedPath, content, 0600); !err.empty()) {
    fatalLog(base::Sprintf("Failed to write %s file: %s", installedPath.c_str(), err.c_str()));
  }
  // Reported after the write, so tags from lines before the overlong one are already applied. The
  // scratch file then stays on disk.
  if (!scanError.empty()) fatalLog(base::Sprintf("Error reading %s file: %s", kScratch, scanError.c_str()));
  if (unlink(kScratch) != 0) {
    std::string err = base::OsError("remove", kScratch);
    say("Error:", err);
    fatalLog(base::Sprintf("Failed to delete %s file: %s", kScratch, err.c_str()));
  }
}

}  // namespace

std::vector<cli::Flag> patchFlags() {
  std::vector<cli::Flag> flags;
  for (const char* service : kServices) {
    std::string name = service;
    std::string usage = name == "activity-service"
                            ? "Provide this options if you want to patch activity-service"
                            : "Provide this options if you want to " + name;
    flags.push_back(cli::Flag::Text(name, usage));
  }
  flags.push_back(
      cli::Flag::Bool("skip-load-container", "Provide this option if you want to skip loading containers"));
  flags.push_back(cli::Flag::Bool(
      "all", "Provide this option to apply patch to all services except db-service and license-service"));
  return flags;
}

cli::Result PatchKorvel(cli::Context& ctx) {
  if (StopKorvel()) say(">>>> Appliance stopped");
  if (ctx.Bool("skip-load-container")) {
    say(">>>> As selected, skipped the container loading operation");
  } else {
    dockerLoad();
  }
  // Without its backup the compose file is not rewritten: a bad tag could
  // not be undone. The appliance is started again all the same.
  const bool backedUp = copyOrigCompose();
  if (backedUp) {
    for (const char* service : kServices) {
      // An empty value means the flag was not given, and the service keeps its tag.
      std::string tag = ctx.String(service);
      if (!tag.empty()) appliance_api::SedService(service, tag);
    }
    // Runs after the single tags, so where a flag and the bundle both name an image, the bundle's
    // tag is written last.
    if (ctx.Bool("all")) patchAll();
  } else {
    say(">>>> Patch not applied: the compose file is left unchanged, as no backup of it could be made.");
  }
  // A failed stop has been printed; what the run ends with is whether the appliance came up.
  bool started = StartKorvel();
  if (started) say(">>>> Application is started");
  // A missing backup outweighs the start: the run fails even when the appliance is up again, since
  // no tag was changed.
  if (!backedUp) return cli::Failed();
  return started ? cli::Ok() : cli::Reported();
}

// With "  image: acct/web:1.0" installed and "  image: acct/web:1.1" in the bundle, the result is
// "acct/web:1.1". Whole lines are compared, so a difference in indentation alone also counts as a
// change.
std::vector<std::string> changedImages(const std::string& bundle, const std::string& installed,
                                       const std::string& account) {
  std::set<std::string> known;
  std::istringstream in(installed);
  for (std::string line; std::getline(in, line);) known.insert(line);
  std::vector<std::string> images;
  std::istringstream b(bundle);
  for (std::string line; std::getline(b, line);) {
    if (known.count(line) != 0 || line.find(account) == std::string::npos) continue;
    std::istringstream fields(line);
    std::string first, second;
    fields >> first >> second;
    // A line with a single field adds an empty string, which patchAll later skips as an invalid
    // line.
    images.push_back(second);
  }
  return images;
}

bool applyImageTag(std::string& content, const std::string& name, const std::string& tag) {
  // QuoteMeta makes the dots of a registry name match literally. The closing ":" keeps "acct/web"
  // from matching "acct/webapp:1.0". The capture holds everything up to the tag, so indentation
  // survives, while all text after the colon gives way to the new tag.
  const RE2 prefix("^(\\s*image:\\s*" + RE2::QuoteMeta(name) + ":)");
  bool found = false;
  content = base::EditLines(content, [&](std::string_view line) -> std::optional<std::string> {
    std::string kept;
    if (!RE2::PartialMatch(line, prefix, &kept)) return std::nullopt;
    // Set on a match even if the tag is the same as before, so false means just that the image is
    // not named.
    found = true;
    return kept + tag;
  });
  return found;
}

std::string backupSuffix() { return base::FormatLocalNow("%Y_%m_%d-%H-%M-%S"); }

// A const at namespace scope is local to its file by default; `extern` makes it visible to others.
// patchFlags() runs during static initialisation and may use kServices, which is an array of
// literals and thus set up before any such code.
extern const cli::CommandSpec kPatchAppliance{
    .name = "appliance",
    .usage = "patch Korvel Enterprise",
    .flags = patchFlags(),
    .action = PatchKorvel,
};

}  // namespace appliance
