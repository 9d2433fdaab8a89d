#pragma once
// WS-Management remote-shell messages: building the request envelopes and
// reading the answers. Pure functions, no I/O.
#include <optional>
#include <string>

namespace net::winrm {

struct ShellOptions {
  std::string operationTimeout = "PT60S";
  std::string locale = "en-US";
  size_t maxEnvelopeSize = 153600;
};

namespace soap {

inline constexpr const char* kShellUri = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell";
inline constexpr const char* kCmdResourceUri = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell/cmd";

std::string NewMessageId();  // "uuid:" and a random version-4 UUID

std::string CreateShell(const std::string& to, const ShellOptions& o);
std::string Command(const std::string& to, const ShellOptions& o, const std::string& shellId,
                    const std::string& command);
std::string Send(const std::string& to, const ShellOptions& o, const std::string& shellId,
                 const std::string& commandId, const std::string& bytes, bool end);
std::string Receive(const std::string& to, const ShellOptions& o, const std::string& shellId,
                    const std::string& commandId);
std::string Terminate(const std::string& to, const ShellOptions& o, const std::string& shellId,
                      const std::string& commandId);
std::string DeleteShell(const std::string& to, const ShellOptions& o, const std::string& shellId);

struct Fault {
  std::string code;     // the innermost subcode value, e.g. "w:TimedOut"
  std::string reason;   // the Reason text
  std::string detail;   // the WSManFault message, when there is one
  std::string wsmanCode;  // the WSManFault Code attribute, e.g. "2150858793"
  std::string Text() const;
  bool TimedOut() const;  // no output within the operation time-out: ask again
};

// The fault an answer carries; nullopt when it is not a SOAP fault.
std::optional<Fault> ParseFault(const std::string& envelope);

// Each returns false with `error` set when the answer is not the expected shape.
bool ParseShellId(const std::string& envelope, std::string& shellId, std::string& error);
bool ParseCommandId(const std::string& envelope, std::string& commandId, std::string& error);

struct ReceiveChunk {
  std::string out, err;  // decoded bytes of this answer
  bool done = false;
  int exitCode = 0;
};
bool ParseReceive(const std::string& envelope, ReceiveChunk& chunk, std::string& error);

}  // namespace soap
}  // namespace net::winrm
