/*
 * Prepares the installation directory on disk by running mkdir, chmod and mv as child processes.
 * createDirectories must come before moveTools, because the tools go into the utilities directory
 * it makes. Both append names straight to `target`, so it has to end in "/", and both stop at the
 * first failing command, leaving the earlier steps in place.
 */
#include "commands/appliance/directories.hpp"

#include "commands/appliance/installation.hpp"
#include "base/process.hpp"

namespace appliance {

const std::vector<std::string>& applianceDirectories() {
  // mkdir runs without -p, so a new entry must stand after its parent: "mongodb/data/log" needs
  // "mongodb/data" before it.
  static const std::vector<std::string> dirs = {
      "shared",
      "shared/license-service",
      "shared/webapp",
      "shared/auth-gateway-service",
      "shared/discover-service-linux",
      "shared/transform-service-linux",
      "shared/report-service",
      "shared/pellam-service",
      "shared/notification-service",
      "shared/aws-lift-shift",
      "shared/cloud-infra-service",
      "shared/core-engine",
      "shared/discover-service-windows",
      "shared/activity-service",
      "shared/discover-service-aix",
      "shared/transform-service-windows",
      "shared/vault-service",
      "shared/kv-user-guide",
      "mongodb",
      "mongodb/data",
      "mongodb/data/db",
      "mongodb/data/log",
      "shared/utilities",
  };
  return dirs;
}

bool createDirectories(const std::string& target) {
  say(">>>> Creating required directories.");
  for (const auto& dir : applianceDirectories()) {
    std::string path = target + dir;
    // Skipping what exists lets a repeated run fill in just the missing directories.
    if (exists(path)) continue;
    base::ProcessResult r = base::RunProcess(base::ProcessSpec({"mkdir", "--", path}));
    if (!r.ok()) {
      say(r.error);
      return false;
    }
    say(">>>> Created " + path);
  }
  // Runs even when nothing was created, so directories from an earlier run get the mode too.
  for (const char* tree : {"/shared", "/mongodb"}) {
    base::ProcessResult r = base::RunProcess(base::ProcessSpec({"chmod", "-R", "777", "--", target + tree}));
    if (!r.ok()) {
      say(r.error);
      return false;
    }
  }
  say(">>>> All the required directories are create successfully.");
  return true;
}

bool moveTools(const std::string& target) {
  const std::string utilities = target + "shared/utilities/";
  for (const char* name : {"yelt-x64", "yeltk8s-x64", "yelt-mcp-server-linux"}) {
    // Looked up in the working directory. A tool that an earlier run moved is absent here and is
    // skipped, not treated as a failure.
    if (!exists(name)) {
      say(std::string(">>>> ") + name + " does not exist in current directory, skipping.");
      continue;
    }
    base::ProcessResult r = base::RunProcess(base::ProcessSpec({"mv", "--", name, utilities + name}));
    if (!r.ok()) {
      say(std::string(">>>> Failed to move ") + name + " to utilities folder with error ", r.error);
      return false;
    }
    say(std::string(">>>> Moved ") + name + " to " + utilities);
  }
  return true;
}

}  // namespace appliance
