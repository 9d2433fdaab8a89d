#include "commands/appliance/compose.hpp"

#include "commands/appliance/installation.hpp"
#include "core/console.hpp"
#include "core/process.hpp"
#include "core/strings.hpp"

namespace appliance {

ComposeTool findComposeTool() {
  core::ProcessResult plugin =
      core::RunProcess(core::ProcessSpec({"docker", "compose", "version"}).Out(core::Stream::Capture));
  if (plugin.ok()) return {"docker compose", plugin.out, ""};
  core::ProcessResult standalone =
      core::RunProcess(core::ProcessSpec({"docker-compose", "-v"}).Out(core::Stream::Capture));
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
  core::Out(
      ">>>> docker compose is not found on the system. Please install docker compose. You can follow: "
      "https://docs.docker.com/compose/install/");
  return "error";
}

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
  core::ProcessResult ps = core::RunProcess(
      core::ProcessSpec(composeCommand(tool.name, {"-f", composeFile, "ps", "-q", service}))
          .Out(core::Stream::Capture)
          .Err(core::Stream::Capture));
  if (!ps.ok()) {
    error = tool.name + " ps: " + ps.error;
    std::string said = core::TrimSpace(ps.err);
    if (!said.empty()) error += ": " + said;
    return "";
  }
  std::string id = core::TrimSpace(ps.out);
  // One container per service here; a scaled one would list several.
  if (size_t nl = id.find('\n'); nl != std::string::npos) id = core::TrimSpace(id.substr(0, nl));
  if (id.empty()) error = "the compose file " + composeFile + " has no container for " + service;
  return id;
}

}  // namespace appliance
