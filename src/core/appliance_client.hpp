#pragma once
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "core/endpoints.hpp"
#include "core/rest.hpp"

namespace core {

struct Headers;
class AtomicFile;

struct Timeouts {
  std::chrono::milliseconds connect;  // TCP connect and TLS handshake
  std::chrono::milliseconds overall;
};

// The bounds each kind of call has always had.
namespace timeouts {
using std::chrono::seconds;
inline constexpr Timeouts kShort{seconds(5), seconds(10)};     // reads, log-in
inline constexpr Timeouts kLong{seconds(60), seconds(60)};     // writes, slow listings
inline constexpr Timeouts kUpload{seconds(60), seconds(30)};
inline constexpr Timeouts kDownload{seconds(5), seconds(300)};  // tool archives
inline constexpr Timeouts kCheck{seconds(10), seconds(30)};     // smoke test steps
inline constexpr Timeouts kPrompt{seconds(2), seconds(2)};      // shell completion: the operator waits
}  // namespace timeouts

// One request to the appliance, as the client turns it into HTTP.
struct Call {
  std::string method = "GET";
  Path path;
  std::optional<std::string> body = std::nullopt;  // sent even on GET when present
  Timeouts timeouts = timeouts::kShort;
  bool json = true;          // Content-Type: application/json
  std::string osType = "";   // the kvostype header, only for the services that pick a tool or image by it
};

// The one way to the appliance's REST API: the session's base URL and
// token, a header set per call (Content-Type, kvostype, token, in that
// order), and the named calls the commands use, each with the printing and
// exit behaviour it has always had.
// Whether any request of this run that carried the session's token was
// answered 401: the session has run out or was never valid. The exit path
// says so once (and exits 1 under KV_STRICT); listings still print what
// they print for an empty answer.
bool SessionRefused();
// The command has told the operator itself; the exit path adds nothing.
void SessionRefusalReported();
inline constexpr const char* kSessionRefusedLine = "the appliance refused the session (HTTP 401): log in again";

class ApplianceClient {
 public:
  // No token sends no token header at all (logging in, a session without one).
  ApplianceClient(std::string server, std::optional<std::string> token);
  explicit ApplianceClient(const Headers& session);

  std::string Url(const Path& path) const { return server_ + path.Text(); }
  HttpRequest Request(const Call& call) const;

  // Status and body whatever the status, or the transport error; never
  // prints, never ends the process.
  HttpResponse Send(const Call& call) const;
  // The same with the body streamed into `file` (not committed here).
  HttpResponse SendToFile(const Call& call, AtomicFile& file) const;

  // The last answer's status was outside 2xx. The calls below print or hand
  // back what the appliance said either way; a command whose outcome is that
  // answer reports a refusal with it (an exit status under KV_STRICT).
  bool Refused() const { return lastStatus_ != 0 && (lastStatus_ < 200 || lastStatus_ > 299); }

  // The calls below end the process with status 2 on a transport failure.
  // The answer re-indented on stdout; an answer that is no JSON is a compose
  // definition, kept as compose.yaml.
  void GetRequest(const Path& path) const;
  // The answer re-indented, or "" when it is no JSON.
  std::string GetList(const Path& path) const;
  // The answer as sent, for decoders that check the JSON themselves.
  std::string GetRaw(const Path& path) const;
  std::string GetRequestWithBody(const Path& path, const std::string& body) const;
  void DelRequest(const Path& path) const;
  std::string PostRequest(const Path& path, const std::string& body) const;
  // The answer as sent; `osType` ("" for none) goes as kvostype.
  std::string PostRequestRaw(const Path& path, const std::string& body, const std::string& osType) const;
  void PostRequestRawToFile(const Path& path, const std::string& body, const std::string& osType,
                            AtomicFile& file) const;
  // The file at `file` as one streamed multipart part; `extraHeaders`
  // replace fixed ones of the same name.
  std::string PostFile(const Path& path, const std::string& file,
                       const std::map<std::string, std::string>& extraHeaders,
                       const ProgressFn& progress = nullptr) const;

 private:
  std::string server_;
  std::optional<std::string> token_;
  mutable long lastStatus_ = 0;
  void noteStatus(long status) const;
};

}  // namespace core
