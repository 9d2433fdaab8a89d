#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "appliance_api/endpoints.hpp"
#include "appliance_api/rest.hpp"

namespace base {
class AtomicFile;
}  // namespace base

namespace appliance_api {

struct Headers;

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

// Whether any request of this run that carried the session's token was
// answered 401: the session has run out or was never valid. The exit path
// says so once (and exits 1 under KV_STRICT); listings still print what
// they print for an empty answer.
bool SessionRefused();
// The command has told the operator itself; the exit path adds nothing.
void SessionRefusalReported();
inline constexpr const char* kSessionRefusedLine = "the appliance refused the session (HTTP 401): log in again";

// A file about to go out as an upload, sized before the request.
struct FileToUpload {
  std::string path;
  int64_t size = 0;
};

// The one way to the appliance's REST API: the session's base URL and
// token, and a header set per call (Content-Type, kvostype, token, in that
// order). Every request hands back status and body, or the transport
// error; none prints, none ends the process. What a command does with the
// answer is one of the steps below the class, named for what it does.
class ApplianceClient {
 public:
  // No token sends no token header at all (logging in, a session without one).
  ApplianceClient(std::string server, std::optional<std::string> token);
  explicit ApplianceClient(const Headers& session);

  std::string Url(const Path& path) const { return server_ + path.Text(); }
  HttpRequest Request(const Call& call) const;

  // The usual forms, with the bounds each has always had.
  HttpResponse Get(const Path& path) const { return Send({.path = path}); }
  HttpResponse Delete(const Path& path) const { return Send({.method = "DELETE", .path = path}); }
  // `osType` ("" for none) goes as kvostype.
  HttpResponse Post(const Path& path, std::string body, std::string osType = "") const {
    return Send({.method = "POST",
                 .path = path,
                 .body = std::move(body),
                 .timeouts = timeouts::kLong,
                 .osType = std::move(osType)});
  }
  // Any other request: a body on GET, other bounds, no JSON content type.
  HttpResponse Send(const Call& call) const;
  // The same with the body streamed into `file` (not committed here); the
  // file's write error, if any, is `file.Error()`.
  HttpResponse SendToFile(const Call& call, base::AtomicFile& file) const;
  // The same with the body handed to `stream` as it arrives.
  HttpResponse SendStreamed(const Call& call, const BodyStream& stream) const;
  // POST of `file` as one streamed multipart part; `extraHeaders` replace
  // fixed ones of the same name.
  HttpResponse Upload(const Path& path, const FileToUpload& file,
                      const std::map<std::string, std::string>& extraHeaders,
                      const ProgressFn& progress = nullptr) const;

 private:
  std::string server_;
  std::optional<std::string> token_;
  HttpResponse noted(HttpResponse r) const;
};

// The body of an answer; a transport failure ends the process (status 2,
// the error on stderr).
std::string BodyOrAbort(HttpResponse answer);
// An answer came and its status is outside 2xx. A command whose outcome is
// that answer, printed either way, reports the refusal (an exit status under
// KV_STRICT).
bool Refused(const HttpResponse& answer);
// A GET whose URL could not be formed was never sent: "Error in get
// request: ..." on stderr, and true.
bool ReportMalformedGet(const HttpResponse& answer);
// The body re-indented on stdout; nothing when it is not JSON.
void PrintReindented(const std::string& body);
// An answer that is JSON, re-indented on stdout; one that is not is a compose
// definition, kept as compose.yaml. An error page (status outside 2xx) is no
// definition: the file stays and the run ends as a failure naming `url`.
void PrintReindentedOrKeepCompose(long status, const std::string& body, const std::string& url);
// `path` sized for Upload; a file that cannot be opened prints the working
// directory on stdout (where a relative path was looked for), and that or a
// size that cannot be read ends the process (status 2).
FileToUpload FileToUploadOrAbort(const std::string& path);

}  // namespace appliance_api
