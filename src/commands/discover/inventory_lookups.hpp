#pragma once
// Read-only lookups of projects, nodes and processes that every discovery
// command builds on.
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "commands/discover/records.hpp"
#include "appliance_api/rest.hpp"
#include "appliance_api/session.hpp"

namespace discover {

// The session record, or the fatal "Error while loging config" line.
appliance_api::Headers GetConfig();

// The node listing of a project (reads the session; fatal when missing).
NodeList GetNodes(const std::string& project);
NodeList GetNodes(const std::string& project, const appliance_api::Headers& session);
// The listing's answer as sent, for decoding it node by node.
std::string GetNodesAnswer(const std::string& project, const appliance_api::Headers& session);
// The same answer handed to `stream` as it arrives; a transport failure ends
// the process as BodyOrAbort does.
void StreamNodesAnswer(const std::string& project, const appliance_api::Headers& session,
                       const appliance_api::BodyStream& stream);

WaveList getWaves(cli::Context& ctx);

std::vector<Node> GetHostsByProject(const std::string& project, const appliance_api::Headers& session);
std::vector<Process> GetProcessesByProject(const std::string& project, const appliance_api::Headers& session);

// The first host whose alias matches exactly; an empty Node when none does
// ("No hosts found!" is printed first when the project has no hosts at all).
Node GetHostByProjectName(const std::string& project, const std::string& alias,
                          const appliance_api::Headers& session);

}  // namespace discover
