#include "commands/transform/get_dockerfile.hpp"

#include <filesystem>

#include "commands/transform/lookups.hpp"
#include "base/console.hpp"
#include "base/files.hpp"

namespace transform {

cli::Result getDockerfile(cli::Context& ctx) {
  const std::string profileName = ctx.String("profileName");
  FoundProfile found = getProfile(ctx.String("project"), ctx.String("hostName"), profileName);
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(profileName + "-Dockerfile", ec).lexically_normal();
  if (ec) {
    std::string err = "getwd: " + ec.message();
    base::Out("Error getting absolute path for Dockerfile: " + err + "\n");
    return cli::Fail(err);
  }
  const std::string& text = found.profile.dockerfileText;
  if (found.id.empty() || text.empty()) return cli::Ok();
  if (std::string err = base::WriteFileMode(path.string(), text, 0644); !err.empty()) {
    base::Out("Error writing Dockerfile: " + err + "\n");
    return cli::Fail(err);
  }
  base::Out("Dockerfile written to: " + path.string() + "\n");
  return cli::Ok();
}

extern const cli::CommandSpec kGetDockerfile{
    .name = "getDockerfile",
    .usage = "Get Dockerfile",
    .flags = {
        cli::Flag::Text("project", "Project Name"),
        cli::Flag::Text("output", "Output format (table or json)"),
        cli::Flag::Text("hostName", "Host Name"),
        cli::Flag::Text("profileName", "Profile Name"),
    },
    .action = getDockerfile,
};

}  // namespace transform
