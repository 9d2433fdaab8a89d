#include "commands/transform/local_list.hpp"

#include "commands/transform/artifacts.hpp"
#include "commands/transform/lookups.hpp"
#include "base/console.hpp"

namespace transform {

cli::Result listTransforms(cli::Context& ctx) {
  const std::string name = stripQuotes(ctx.String("profileName"));
  const std::string project = stripQuotes(ctx.String("project"));
  if (name.empty() || project.empty()) {
    base::Out("Usage: kvctl transform local list --project=<project> --profileName=<profile>\n");
    return cli::Reported();
  }
  ProfileDirectories found = fetchProfileDirectories(project, name);
  if (found.os.empty()) {
    base::PrintOutput({"No transform profiles found for profile:", name, "in the project", project});
    return found.miss;
  }
  base::PrintOutput({"Following directories are available for transform on this", found.os, "buildbox"});
  for (const auto& dir : found.directories) base::PrintLog({dir});
  return cli::Ok();
}

extern const cli::CommandSpec kLocalList{
    .name = "list",
    .usage = "List transforms available on buildbox",
    .flags = {
        cli::Flag::Text("project", "Project Name"),
        cli::Flag::Text("output", "Output format (table or json)"),
        cli::Flag::Text("processName", "Process Name"),
        cli::Flag::Text("profileName", "profile Name"),
    },
    .action = listTransforms,
};

}  // namespace transform
