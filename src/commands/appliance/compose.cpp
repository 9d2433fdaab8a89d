#include "commands/appliance/compose.hpp"

#include "commands/appliance/installation.hpp"
#include "base/console.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"

namespace appliance {

ComposeTool findComposeTool() {
  base::ProcessResult plugin =
      base::RunProcess(base::ProcessSpec({"docker", "compose", "version"}).Out(base::Stream::Capture));
  if (plugin.ok()) return {"docker compose", plugin.out, ""};
  base::ProcessResult standalone =
      base::RunProcess(base::ProcessSpec({"docker-compose", "-v"}).Out(base::Stream::Capture));
  if (standalone.ok()) return {"docker-compose", standalone.out, plugin.error};
  return {"error", "", plugin.error};
}

std::string checkDockerCompose() {
  ComposeTool tool = findComposeTool();
  if (tool.name == "docker compose") {
    say(">>>> docker compose is installed with:\n", tool.version);
    return tool.name;
  }
  say(tool.pluginError);
  if (tool.name == "docker-compose") {
    say(">>>> docker-compose is installed with:\n", tool.version);
    return tool.name;
  }
  base::Out(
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

std::string serviceContainer(const std::string& composeFile, const std::string& service, std::string& error) {
  ComposeTool tool = findComposeTool();
  if (tool.name == "error") {
    error = "no compose tool answers (" + tool.pluginError + ")";
    return "";
  }
  base::ProcessResult ps = base::RunProcess(
      base::ProcessSpec(composeCommand(tool.name, {"-f", composeFile, "ps", "-q", service}))
          .Out(base::Stream::Capture)
          .Err(base::Stream::Capture));
  if (!ps.ok()) {
    error = tool.name + " ps: " + ps.error;
    std::string said = base::TrimSpace(ps.err);
    if (!said.empty()) error += ": " + said;
    return "";
  }
  std::string id = base::TrimSpace(ps.out);
  // One container per service here; a scaled one would list several.
  if (size_t nl = id.find('\n'); nl != std::string::npos) id = base::TrimSpace(id.substr(0, nl));
  if (id.empty()) error = "the compose file " + composeFile + " has no container for " + service;
  return id;
}

}  // namespace appliance
