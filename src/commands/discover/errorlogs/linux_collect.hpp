#pragma once
// Linux hosts: one SSH connection running one read-only command.
#include <string>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

struct sshOutcome {
  std::string output;
  std::string status;
  std::string detail;
};

// Connects (30 s time-out, known_hosts checked), tries the methods in
// order, runs the command and captures its standard output.
sshOutcome sshCollect(const credential& cred, const std::string& user, const std::string& command,
                      const target& t);

// A status and a detail for a connection error text.
struct classified {
  std::string status;
  std::string detail;
};
classified classifySSHError(const std::string& error);

hostResult collectLinuxHost(const credential& cred, const target& t, const collectOpts& opts);
hostResult listLogsHost(const credential& cred, const target& t, const collectOpts& opts);

}  // namespace discover::errorlogs
