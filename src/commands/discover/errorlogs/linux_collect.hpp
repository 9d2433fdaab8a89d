#pragma once
// Linux hosts: one SSH connection running one read-only command.
#include <chrono>
#include <functional>
#include <string_view>
#include <string>

#include "commands/discover/errorlogs/records.hpp"
#include "net/failure.hpp"

namespace discover::errorlogs {

struct sshOutcome {
  std::string output;
  std::string status;
  std::string detail;
};

// Connects (30 s time-out, known_hosts checked), tries the methods in
// order, runs the command and captures its standard output. Nothing goes on
// past `timeout` (the per-host time-out; zero or less is already due): the
// connection is closed then. With `onOutput` the output goes there as it
// arrives and is not kept.
sshOutcome sshCollect(const credential& cred, const std::string& user, const std::string& command,
                      const target& t, std::chrono::nanoseconds timeout,
                      const std::function<void(std::string_view)>& onOutput = nullptr);

// A status and a detail for a connection failure of the given kind; the
// error text is only shown, never searched.
struct classified {
  std::string status;
  std::string detail;
};
classified classifySSHError(net::FailureKind kind, const std::string& error);

hostResult collectLinuxHost(const credential& cred, const target& t, const collectOpts& opts);
hostResult listLogsHost(const credential& cred, const target& t, const collectOpts& opts);

}  // namespace discover::errorlogs
