#pragma once
// Remote commands on a Windows host over WinRM with Basic authentication,
// one client and one shell per command.
#include <memory>
#include <string>

#include "net/winrm/client.hpp"

namespace discover::offline {

// The WinRM port of Windows hosts; tests point it elsewhere with KV_WINRM_PORT.
int winrmPort();

// A client for https://host:port/wsman; empty with `error` set when it cannot be built.
std::unique_ptr<net::winrm::Client> newWinrmClient(const std::string& host, const std::string& user,
                                                   const std::string& password, std::string& error);

// Runs one command line with no input. Client, shell or exchange failures
// are fatal; a non-zero exit code is the caller's to judge.
net::winrm::CommandResult execWinRmCommand(const std::string& host, const std::string& user,
                                           const std::string& password, const std::string& command);

// The script as "powershell -NoProfile -NonInteractive -EncodedCommand ...",
// run with execWinRmCommand.
std::string winrmPSCommandLine(const std::string& script);
net::winrm::CommandResult winrmPS(const std::string& host, const std::string& user, const std::string& password,
                                  const std::string& script);

}  // namespace discover::offline
