#pragma once
#include <string>
#include <vector>

namespace appliance {

// The compose tool that answers: "docker compose", "docker-compose", or
// "error" when neither does; with its version text or why the first probe failed.
struct ComposeTool {
  std::string name;
  std::string version;
  std::string pluginError;
};
ComposeTool findComposeTool();

// The same, printing which one it found and its version, or why none.
std::string checkDockerCompose();

// The argument list that runs `compose` (as returned above) with `args`.
std::vector<std::string> composeCommand(const std::string& compose, const std::vector<std::string>& args);

// The id of the container that runs `service` of the compose file, asked of
// the compose tool (the engine names it after the project unless the file
// sets container_name). Empty with `error` set when there is none.
std::string serviceContainer(const std::string& composeFile, const std::string& service, std::string& error);

}  // namespace appliance
