/*
 * Turns a Call into an HttpRequest, sends it and passes the answer back through noted(), which
 * records a 401 in a process-wide flag. Get, Post and the other Call-based forms share Request(),
 * while Upload builds its own request because its headers and multipart body differ. The free
 * functions afterwards act on an answer or prepare a file, and some of them end the run. For an
 * upload, FileToUploadOrAbort comes first, since Upload expects the size to be known.
 */
#include "appliance_api/appliance_client.hpp"

#include <atomic>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/console.hpp"
#include "base/exit.hpp"
#include "base/files.hpp"
#include "base/json_pretty.hpp"
#include "appliance_api/session.hpp"

namespace appliance_api {
namespace {

// Shared by all clients in the process and atomic, so requests on different threads may set it
// without a data race.
std::atomic<bool> sessionRefused{false};

}  // namespace

bool SessionRefused() { return sessionRefused.load(); }
// Clears the flag, but a later 401 on a request with a token sets it again.
void SessionRefusalReported() { sessionRefused = false; }

HttpResponse ApplianceClient::noted(HttpResponse r) const {
  // A 401 without a token, such as a failed log-in, says nothing about a session and is not
  // recorded. An empty token still counts, because the test is whether the optional holds a value.
  if (r.status == 401 && token_) sessionRefused = true;
  return r;
}

ApplianceClient::ApplianceClient(std::string server, std::optional<std::string> token)
    : server_(std::move(server)), token_(std::move(token)) {}

ApplianceClient::ApplianceClient(const Headers& session) : ApplianceClient(session.server, session.token) {}

HttpRequest ApplianceClient::Request(const Call& call) const {
  HttpRequest req;
  req.method = call.method;
  req.url = Url(call.path);
  req.body = call.body;
  if (call.json) req.headers.emplace_back("Content-Type", "application/json");
  if (!call.osType.empty()) req.headers.emplace_back("kvostype", call.osType);
  if (token_) req.headers.emplace_back("token", *token_);
  req.connectTimeout = call.timeouts.connect;
  req.overallTimeout = call.timeouts.overall;
  return req;
}

// The namespace has to be spelled out: inside the class, plain Send names the member and would
// hide the free function.
HttpResponse ApplianceClient::Send(const Call& call) const { return noted(appliance_api::Send(Request(call))); }

HttpResponse ApplianceClient::SendToFile(const Call& call, base::AtomicFile& file) const {
  return noted(appliance_api::SendToFile(Request(call), file));
}

HttpResponse ApplianceClient::SendStreamed(const Call& call, const BodyStream& stream) const {
  HttpRequest req = Request(call);
  // Only the address is stored, so the caller's stream has to live until the call returns.
  req.bodyStream = &stream;
  return noted(appliance_api::Send(req));
}

HttpResponse ApplianceClient::Upload(const Path& path, const FileToUpload& file,
                                     const std::map<std::string, std::string>& extraHeaders,
                                     const ProgressFn& progress) const {
  MultipartForm form = createMultipartFormData("file", file.path);
  Headers_t fixed = {
      {"token", token_.value_or("")},
      {"Content-Type", form.contentType},
      {"accept", "*/*"},
      {"cache-control", "no-cache"},
      {"connection", "keep-alive"},
      {"kv-content-length", std::to_string(file.size)},
      {"enctype", "multipart/form-data"},
      {"Content-Disposition", "form-data; name=\"file\"; filename=\"file\""},
  };
  // HTTP header names ignore case, so "content-type" has to replace "Content-Type" and not be sent
  // beside it.
  auto sameName = [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
  };
  // Asking for compressed answers and then not decoding them would lose the
  // appliance's JSON answer; the HTTP layer decodes what it asked for.
  std::string acceptEncoding = "gzip, deflate";
  for (const auto& [name, value] : extraHeaders) {
    // Kept out of the header list and handed over in its own field, so the HTTP layer knows which
    // encodings it asked for.
    if (sameName(name, "accept-encoding")) {
      acceptEncoding = value;
      continue;
    }
    const std::string& header = name;  // clang 14 cannot capture a structured binding
    // Erasing before appending also covers extra headers that differ only in case: "Token" sorts
    // before "token" in the map, so the value of "token" is the one left.
    std::erase_if(fixed, [&](const auto& h) { return sameName(h.first, header); });
    fixed.emplace_back(name, value);
  }
  HttpRequest req;
  req.method = "POST";
  req.url = Url(path);
  req.headers = std::move(fixed);
  req.connectTimeout = timeouts::kUpload.connect;
  req.overallTimeout = timeouts::kUpload.overall;
  req.acceptEncoding = acceptEncoding;
  req.streamFile = file.path;
  req.bodyPrefix = form.prefix;
  req.bodySuffix = form.suffix;
  req.uploadProgress = progress;
  return noted(appliance_api::Send(req));
}

std::string BodyOrAbort(HttpResponse answer) {
  if (!answer.ok()) AbortTransport(answer.error);
  return std::move(answer.body);
}

// Status 0 means no answer came and is not a refusal: 0, 200 and 299 give false, 199 and 302 give
// true.
bool Refused(const HttpResponse& answer) { return answer.status != 0 && (answer.status < 200 || answer.status > 299); }

bool ReportMalformedGet(const HttpResponse& answer) {
  if (!answer.malformed) return false;
  base::Err("Error in get request: " + answer.error + "\n");
  return true;
}

void PrintReindented(const std::string& body) { base::Out(base::PrettyOrEmpty(body)); }

void PrintReindentedOrKeepCompose(long status, const std::string& body, const std::string& url) {
  // JSON is tried before the status is looked at, so a 404 with a JSON body is printed and returns
  // normally. A 404 with an HTML page throws, and a 200 with YAML is written to compose.yaml in
  // the working directory.
  base::PrettyResult p = base::Prettyprint(body);
  if (p.ok()) {
    base::Out(p.text);
    return;
  }
  if (status < 200 || status > 299) {
    throw base::Exit{base::OutcomeKind::Failure, "Get \"" + url + "\": HTTP status " + std::to_string(status) +
                                         " with an answer that is not JSON; compose.yaml was not written"};
  }
  std::string err = base::WriteFile("compose.yaml", body);
  if (!err.empty()) AbortTransport(err);
  base::Out("compose.yaml file is generated\n");
}

FileToUpload FileToUploadOrAbort(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // The error text is made first, because getcwd and the output below may change errno.
    std::string err = base::OsError("open", path);
    char cwd[4096];
    base::Out(std::string("PWD: ") + (getcwd(cwd, sizeof cwd) ? cwd : "") + "\n");
    AbortTransport(err);
  }
  struct stat st {};
  int statFailed = fstat(fd, &st);
  // Taken before close() for the same reason: close() may overwrite errno.
  std::string statErr = statFailed != 0 ? base::OsError("stat", path) : "";
  close(fd);
  if (statFailed != 0) AbortTransport(statErr);
  return {path, static_cast<int64_t>(st.st_size)};
}

}  // namespace appliance_api
