#include "commands/transform/get_dockerfile.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "commands/transform/lookups.hpp"
#include "core/console.hpp"
#include "core/files.hpp"

namespace transform {
namespace {

// Replaces the file's content; a new file gets 0644.
std::string writeDockerfile(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return core::OsError("open", path);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string err = core::OsError("write", path);
      close(fd);
      return err;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) return core::OsError("close", path);
  return "";
}

}  // namespace

std::vector<cli::Flag> getDockerfileFlags() {
  return {
      cli::Flag::Text("project", "Project Name"),
      cli::Flag::Text("output", "Output format (table or json)"),
      cli::Flag::Text("hostName", "Host Name"),
      cli::Flag::Text("profileName", "Profile Name"),
  };
}

cli::Result getDockerfile(cli::Context& ctx) {
  const std::string profileName = ctx.String("profileName");
  FoundProfile found = getProfile(ctx.String("project"), ctx.String("hostName"), profileName);
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(profileName + "-Dockerfile", ec).lexically_normal();
  if (ec) {
    std::string err = "getwd: " + ec.message();
    core::Out("Error getting absolute path for Dockerfile: " + err + "\n");
    return cli::Fail(err);
  }
  const std::string& text = found.profile.dockerfileText;
  if (found.id.empty() || text.empty()) return cli::Ok();
  if (std::string err = writeDockerfile(path.string(), text); !err.empty()) {
    core::Out("Error writing Dockerfile: " + err + "\n");
    return cli::Fail(err);
  }
  core::Out("Dockerfile written to: " + path.string() + "\n");
  return cli::Ok();
}

}  // namespace transform
