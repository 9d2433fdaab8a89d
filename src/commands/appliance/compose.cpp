/*
 * Finds out which form of docker compose answers on this machine and turns that answer into the
 * start of an argument list. The string from the probe is the only link between the two functions,
 * so a caller has to deal with "error" first: the builder would take it for a program name.
 */
#include "commands/appliance/compose.hpp"

#include "commands/appliance/installation.hpp"
#include "core/console.hpp"
#include "core/process.hpp"

namespace appliance {

std::string checkDockerCompose() {
  core::ProcessResult plugin =
      core::RunProcess(core::ProcessSpec({"docker", "compose", "version"}).Out(core::Stream::Capture));
  if (plugin.ok()) {
    say(">>>> docker compose is installed with:\n", plugin.out);
    return "docker compose";
  }
  say(plugin.error);
  core::ProcessResult standalone =
      core::RunProcess(core::ProcessSpec({"docker-compose", "-v"}).Out(core::Stream::Capture));
  if (standalone.ok()) {
    say(">>>> docker-compose is installed with:\n", standalone.out);
    return "docker-compose";
  }
  core::Out(
      ">>>> docker compose is not found on the system. Please install docker compose. You can follow: "
      "https://docs.docker.com/compose/install/");
  return "error";
}

// The plugin is a subcommand of docker and needs two separate arguments, since no shell splits the
// string: "docker compose" with {"up", "-d"} gives docker, compose, up, -d.
std::vector<std::string> composeCommand(const std::string& compose, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (compose == "docker compose") {
    argv = {"docker", "compose"};
  } else {
    argv = {compose};
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace appliance
