#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace base {
class AtomicFile;
}  // namespace base

namespace appliance_api {

// Called now and then while a request body goes out: bytes sent, bytes in all.
using ProgressFn = std::function<void(int64_t sent, int64_t total)>;

using Headers_t = std::vector<std::pair<std::string, std::string>>;

// An answer's body read as it arrives instead of held: `begin` comes before
// each hop's body (a redirect's body is a hop's too), so what `take` is
// handed after the last `begin` is the answer. Bounded by
// KV_ANSWER_LIMIT_MIB as a held body is.
struct BodyStream {
  std::function<void()> begin;
  std::function<void(const char* data, size_t size)> take;
  // Optional: the length a hop's answer declares, capped by the limit (the
  // peer may lie), to size what is kept from it once.
  std::function<void(size_t declared)> sized;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> body;  // sent even on GET when present
  Headers_t headers;
  std::chrono::milliseconds connectTimeout{5000};  // TCP connect and TLS handshake
  std::chrono::milliseconds overallTimeout{10000};
  // Upload the file at this path between bodyPrefix and bodySuffix,
  // streamed (multipart uploads); `body` is ignored when set.
  std::optional<std::string> streamFile;
  std::string bodyPrefix, bodySuffix;
  // When set, sent as Accept-Encoding and the answer is decoded accordingly.
  std::string acceptEncoding;
  ProgressFn uploadProgress;  // optional
  // When set, the final answer's body goes here as it arrives (false stops
  // the transfer with an error) and HttpResponse::body keeps only its first
  // kBodyPrefixBytes, for messages and format checks.
  std::function<bool(const char* data, size_t size)> bodySink;
  // When set (and bodySink is not), the body goes here; HttpResponse::body stays empty.
  const BodyStream* bodyStream = nullptr;
};

inline constexpr size_t kBodyPrefixBytes = 4096;

struct HttpResponse {
  long status = 0;
  std::string body;
  std::string error;       // transport error naming method, URL and cause
  bool malformed = false;  // the request could not be formed at all
  bool bodyFailed = false; // an answer arrived but its body could not be read
  std::string refusedRedirect;  // the other origin a request with secrets was sent to; not followed
  bool ok() const { return error.empty(); }
};

// One request on a fresh client: no proxy, HTTP/1.1, up to 10 redirects,
// certificate checks unless KV_TLS_VERIFY=false. Never aborts. A redirect to
// another origin (scheme, host or port) of a request with a body or a token
// is not followed: the request fails naming where it was sent.
HttpResponse Send(const HttpRequest& req);

// Percent-encodes what may not stand in a request line (blanks, controls,
// non-ASCII and a few delimiters); everything else is left as given.
std::string EscapeUrl(const std::string& url);

struct MultipartForm {
  std::string prefix;  // boundary line and part headers
  std::string suffix;  // closing boundary
  std::string contentType;
};
// One file part named `fieldName`; the file's bytes go between prefix and suffix.
MultipartForm createMultipartFormData(const std::string& fieldName, const std::string& path);

// Send with the body streamed into `file` (not committed here); the sink's
// write error, if any, is `file.Error()`.
HttpResponse SendToFile(HttpRequest req, base::AtomicFile& file);

// The transport-failure abort: error text on stderr, exit status 2.
[[noreturn]] void AbortTransport(const std::string& error);

}  // namespace appliance_api
