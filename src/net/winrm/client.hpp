#pragma once
// A WS-Management remote-shell client over any Transport. One client per
// host and thread: it holds no state shared with other clients, so several
// threads may each drive their own at once.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/failure.hpp"
#include "net/winrm/soap.hpp"
#include "net/winrm/transport.hpp"

namespace net::winrm {

using net::FailureKind;
using net::TransportError;

struct CommandResult {
  int exitCode = 0;
  std::string out;
  std::string err;
};

// Raised for SOAP faults; what() carries the fault's text.
class FaultError : public TransportError {
 public:
  explicit FaultError(soap::Fault f) : TransportError(FailureKind::Protocol, f.Text()), fault(std::move(f)) {}
  soap::Fault fault;
};

class Client {
 public:
  // `endpoint` is the URL the transport posts to (it goes in the envelopes' To).
  Client(std::string endpoint, std::unique_ptr<Transport> transport, ShellOptions options = {});

  // Opens a shell, runs the command line with `input` on its standard input
  // (sent in pieces of at most the maximum envelope size less 1000 bytes,
  // then closed), gathers output until the command is done, and deletes the
  // shell. Throws TransportError (FaultError for SOAP faults); output beyond
  // base::HostOutputLimitBytes() and a command that sends nothing for the
  // idle time-out (base::IdleTimeout) end it too.
  CommandResult Run(const std::string& commandLine, const std::string& input = "");
  // The same, handing standard output to `onOut` as it arrives instead of
  // keeping it in the result (the output limit still counts it).
  CommandResult Run(const std::string& commandLine, const std::string& input,
                    const std::function<void(std::string_view)>& onOut);

  // Runs a PowerShell script as "powershell.exe -EncodedCommand ..." with
  // progress output switched off.
  CommandResult RunPS(const std::string& script, const std::string& input = "",
                      const std::function<void(std::string_view)>& onOut = nullptr);

  const ShellOptions& options() const { return options_; }
  const std::string& endpoint() const { return endpoint_; }

 private:
  std::string post(const std::string& envelope);

  std::string endpoint_;
  std::unique_ptr<Transport> transport_;
  ShellOptions options_;
};

}  // namespace net::winrm
