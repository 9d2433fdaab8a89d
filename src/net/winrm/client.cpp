#include "net/winrm/client.hpp"

#include <algorithm>
#include <chrono>

#include "base/format.hpp"
#include "base/host_limits.hpp"

#include "net/winrm/encoding.hpp"

namespace net::winrm {

Client::Client(std::string endpoint, std::unique_ptr<Transport> transport, ShellOptions options)
    : endpoint_(std::move(endpoint)), transport_(std::move(transport)), options_(std::move(options)) {}

std::string Client::post(const std::string& envelope) {
  TransportReply reply = transport_->Post(envelope);
  // The fault is looked for before the status, because a host sends faults with an error status
  // such as 500 and the fault says more than the number.
  if (auto fault = soap::ParseFault(reply.body)) throw FaultError(*fault);
  if (reply.status != 200) {
    std::string text = "http response error: " + std::to_string(reply.status);
    if (reply.status == 401) text += " - invalid credentials";
    throw TransportError(reply.status == 401 ? FailureKind::Authentication : FailureKind::Protocol, text);
  }
  return reply.body;
}

CommandResult Client::Run(const std::string& commandLine, const std::string& input) {
  return Run(commandLine, input, nullptr);
}

CommandResult Client::Run(const std::string& commandLine, const std::string& input,
                          const std::function<void(std::string_view)>& onOut) {
  std::string shellId, error;
  if (!soap::ParseShellId(post(soap::CreateShell(endpoint_, options_)), shellId, error)) {
    throw TransportError(FailureKind::Protocol, error);
  }
  // The shell is deleted on every way out; a failure while deleting neither
  // hides the error that brought us here nor spoils a finished command.
  struct ShellGuard {
    Client* c;
    const std::string& id;
    ~ShellGuard() {
      try {
        c->post(soap::DeleteShell(c->endpoint_, c->options_, id));
      } catch (...) {
      }
    }
  } guard{this, shellId};

  std::string commandId;
  if (!soap::ParseCommandId(post(soap::Command(endpoint_, options_, shellId, commandLine)), commandId, error)) {
    throw TransportError(FailureKind::Protocol, error);
  }

  const size_t piece = options_.maxEnvelopeSize > 1000 ? options_.maxEnvelopeSize - 1000 : 1;
  for (size_t off = 0; off < input.size(); off += piece) {
    size_t n = std::min(piece, input.size() - off);
    bool last = off + n >= input.size();
    post(soap::Send(endpoint_, options_, shellId, commandId, input.substr(off, n), last));
  }
  if (input.empty()) post(soap::Send(endpoint_, options_, shellId, commandId, "", true));

  CommandResult result;
  size_t total = 0;
  const size_t limit = base::HostOutputLimitBytes();
  const auto idle = base::IdleTimeout();
  auto lastByte = std::chrono::steady_clock::now();
  // A host silent for the idle time-out is given up on, whether it says so
  // with time-out faults or with answers that carry nothing.
  auto stillTalking = [&] {
    if (std::chrono::steady_clock::now() - lastByte >= idle) {
      throw TransportError(FailureKind::Timeout, "no output from the host for " + base::FormatDuration(idle) +
                                                     " (idle time-out, KV_IDLE_TIMEOUT_SECONDS); timed out");
    }
  };
  while (true) {
    std::string answer;
    try {
      answer = post(soap::Receive(endpoint_, options_, shellId, commandId));
    } catch (const FaultError& f) {
      if (!f.fault.TimedOut()) throw;
      stillTalking();
      continue;
    }
    soap::ReceiveChunk chunk;
    if (!soap::ParseReceive(answer, chunk, error)) throw TransportError(FailureKind::Protocol, error);
    if (!chunk.out.empty() || !chunk.err.empty()) lastByte = std::chrono::steady_clock::now();
    else if (!chunk.done) stillTalking();
    total += chunk.out.size() + chunk.err.size();
    if (total > limit) {
      throw TransportError(FailureKind::LocalResource, "the host sent more than " + std::to_string(limit >> 20) +
                                                           " MiB of output (limit KV_HOST_OUTPUT_LIMIT_MIB); reading stopped");
    }
    if (onOut) onOut(chunk.out);
    else result.out += chunk.out;
    result.err += chunk.err;
    if (chunk.done) {
      result.exitCode = chunk.exitCode;
      break;
    }
  }
  try {
    post(soap::Terminate(endpoint_, options_, shellId, commandId));
  } catch (...) {
  }
  return result;
}

CommandResult Client::RunPS(const std::string& script, const std::string& input,
                           const std::function<void(std::string_view)>& onOut) {
  return Run(EncodedCommandLine("powershell.exe -EncodedCommand ",
                                "$ProgressPreference = 'SilentlyContinue';" + script),
             input, onOut);
}

}  // namespace net::winrm
