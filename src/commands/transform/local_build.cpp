#include "commands/transform/local_build.hpp"

#include "commands/transform/artifacts.hpp"
#include "commands/transform/lookups.hpp"
#include "base/console.hpp"
#include "base/peer_text.hpp"
#include "base/process.hpp"

namespace transform {

cli::Result build(cli::Context& ctx) {
  const std::string name = stripQuotes(ctx.String("profileName"));
  const std::string project = stripQuotes(ctx.String("project"));
  if (name.empty() || project.empty()) {
    base::Out("Usage: kvctl transform local build --project=<project> --profileName=<profile> "
              "[--profileDirectory=<dir>]\n");
    return cli::Reported();
  }
  const std::string actionId = NewUuidV4();
  std::string profileId;
  {
    const TransformProfileData profiles = getProfilesFromWave(project);
    if (const TranformProfile* p = LastProfileNamed(profiles, name)) profileId = p->_id;
  }
  const std::vector<std::string> command = {"docker", "build", "-t", ImageName(name), "."};

  std::string dir = ctx.String("profileDirectory");
  std::string reportedOs;  // set once the start has been reported
  if (!dir.empty()) {
    base::PrintDebugLog({"Building with", dir});
  } else {
    ProfileDirectories found = fetchProfileDirectories(project, name);
    base::PrintDebugLog({"Buildbox OS from profile build:", found.os});
    if (found.os.empty()) {
      base::PrintLog({"No transform profiles found for profile:", name, "in the project", project});
      return found.miss;
    }
    base::PrintLog({"Following directories are available for transform on this", found.os, "buildbox"});
    updateTransformAction(profileId, actionId, found.os, "Started building");
    reportedOs = found.os;
    if (!found.directories.empty()) {
      dir = found.directories.front();
      base::PrintLog({"Building profile directory:", dir});
    }
  }

  std::string line;
  for (const auto& word : command) line += (line.empty() ? "" : " ") + word;
  base::PrintDebugLog({"Build command is:", line});
  // The engine's output is shown below; its standard error only when the
  // build failed, since that is where it says why.
  const base::ProcessResult run =
      base::RunProcess(base::ProcessSpec(command).Out(base::Stream::Capture).Err(base::Stream::Capture).Dir(dir));
  if (!reportedOs.empty()) updateTransformAction(profileId, actionId, reportedOs, "Finished Building");
  base::Err(run.out + "\n");
  // The appliance hears only that the build ended; the operator is told
  // when it did not succeed.
  if (!run.started) return cli::Fail("docker build could not be started: " + run.error);
  if (!run.ok()) {
    std::string reason = base::VisibleText(run.err);
    if (!reason.empty() && reason.back() != '\n') reason += '\n';
    base::Err(reason);
    return cli::Fail("docker build failed: " + run.error);
  }
  return cli::Ok();
}

extern const cli::CommandSpec kLocalBuild{
    .name = "build",
    .usage = "Build Image from buildbox",
    .flags = {
        cli::Flag::Text("project", "Project Name"),
        cli::Flag::Text("output", "Output format (table or json)"),
        cli::Flag::Text("processName", "Process Name"),
        cli::Flag::Text("profileName", "profile Name"),
        cli::Flag::Text("profileDirectory", "Profile Directory"),
    },
    .action = build,
};

}  // namespace transform
