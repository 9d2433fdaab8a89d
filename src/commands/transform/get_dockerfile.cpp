/*
 * Looks up one transform profile and saves its Dockerfile text under a name built from the profile
 * name. A current directory that cannot be resolved or a failed write is printed and returned as a
 * failure.
 */
#include "commands/transform/get_dockerfile.hpp"

#include <filesystem>

#include "commands/transform/lookups.hpp"
#include "core/console.hpp"
#include "core/files.hpp"

namespace transform {

cli::Result getDockerfile(cli::Context& ctx) {
  const std::string profileName = ctx.String("profileName");
  FoundProfile found = getProfile(ctx.String("project"), ctx.String("hostName"), profileName);
  std::error_code ec;
  // With profile "web" in /work this gives /work/web-Dockerfile; the file need not exist yet.
  std::filesystem::path path = std::filesystem::absolute(profileName + "-Dockerfile", ec).lexically_normal();
  if (ec) {
    std::string err = "getwd: " + ec.message();
    core::Out("Error getting absolute path for Dockerfile: " + err + "\n");
    return cli::Fail(err);
  }
  const std::string& text = found.profile.dockerfileText;
  // A profile that is not found or has no text counts as success: nothing is written, and an
  // existing file stays as it was.
  if (found.id.empty() || text.empty()) return cli::Ok();
  if (std::string err = core::WriteFileMode(path.string(), text, 0644); !err.empty()) {
    core::Out("Error writing Dockerfile: " + err + "\n");
    return cli::Fail(err);
  }
  core::Out("Dockerfile written to: " + path.string() + "\n");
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
