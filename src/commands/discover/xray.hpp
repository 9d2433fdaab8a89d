#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "commands/discover/records.hpp"
#include "appliance_api/session.hpp"

namespace discover {

struct XrayTarget {
  appliance_api::Headers session;
  Process process;  // empty when none was chosen
};

ProbeLogResponse DecodeProbeLog(const std::string& body);

// One process in a probe request; empty, zero and false members are left out.
base::ordered_json XrayProcessPayload(const std::string& nodeId, const Process& p, bool testExecuted);

std::string XrayCommon(cli::Context& ctx, XrayTarget& target);
bool AttachXrayProbe(const std::string& nodeId, const XrayTarget& target);
bool DettachXrayProbe(const std::string& nodeId, const XrayTarget& target);
void ListKvtoolActionsByNodeIdAndPid(const std::string& nodeId, const XrayTarget& target);
// Prints nothing when the log is empty, while the function above still prints its heading rows.
void LastKvtoolActionsByNodeIdAndPid(const std::string& nodeId, const XrayTarget& target);
void printProbeLogTableSimple(const std::vector<ProbeLogEntry>& entries, int64_t count);

extern const cli::CommandSpec kXrayStart;
extern const cli::CommandSpec kXrayStatus;
extern const cli::CommandSpec kXrayLatestStatus;
extern const cli::CommandSpec kXrayStop;

}  // namespace discover
