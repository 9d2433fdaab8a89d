#include "core/appliance_client.hpp"

#include <atomic>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console.hpp"
#include "core/exit.hpp"
#include "core/files.hpp"
#include "core/json_pretty.hpp"
#include "core/session.hpp"

namespace core {
namespace {

std::atomic<bool> sessionRefused{false};

// Takes the response by value so the body can be moved out rather than copied. The status is not
// examined, so the body of a 404 is returned like that of a 200.
std::string bodyOrAbort(HttpResponse r) {
  if (!r.ok()) AbortTransport(r.error);
  return std::move(r.body);
}

}  // namespace

bool SessionRefused() { return sessionRefused.load(); }
void SessionRefusalReported() { sessionRefused = false; }

void ApplianceClient::noteStatus(long status) const {
  lastStatus_ = status;
  if (status == 401 && token_) sessionRefused = true;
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
  // Without a token the header is left out altogether.
  if (token_) req.headers.emplace_back("token", *token_);
  req.connectTimeout = call.timeouts.connect;
  req.overallTimeout = call.timeouts.overall;
  return req;
}

HttpResponse ApplianceClient::Send(const Call& call) const {
  HttpResponse r = core::Send(Request(call));
  noteStatus(r.status);
  return r;
}

HttpResponse ApplianceClient::SendToFile(const Call& call, AtomicFile& file) const {
  HttpResponse r = core::SendToFile(Request(call), file);
  noteStatus(r.status);
  return r;
}

void ApplianceClient::GetRequest(const Path& path) const {
  HttpResponse r = Send({.path = path});
  // Must come before the ok() test, so that a malformed answer is reported and the method returns
  // instead of ending the process.
  if (r.malformed) {
    Err("Error in get request: " + r.error + "\n");
    return;
  }
  if (!r.ok()) AbortTransport(r.error);
  // JSON is printed whatever the status, so a 404 with a JSON body shows the appliance's own
  // message.
  PrettyResult p = Prettyprint(r.body);
  if (p.ok()) {
    Out(p.text);
    return;
  }
  // Compose definitions come back as YAML: keep them as a file. An error
  // page is no definition and must not replace the operator's file.
  if (r.status < 200 || r.status > 299) {
    throw Exit{OutcomeKind::Failure, "Get \"" + Url(path) + "\": HTTP status " + std::to_string(r.status) +
                      " with an answer that is not JSON; compose.yaml was not written"};
  }
  std::string err = WriteFile("compose.yaml", r.body);
  if (!err.empty()) AbortTransport(err);
  Out("compose.yaml file is generated\n");
}

// Gives "" when the answer is not JSON; GetRaw returns the body as received.
std::string ApplianceClient::GetList(const Path& path) const {
  return PrettyOrEmpty(bodyOrAbort(Send({.path = path})));
}

std::string ApplianceClient::GetRaw(const Path& path) const { return bodyOrAbort(Send({.path = path})); }

std::string ApplianceClient::GetRequestWithBody(const Path& path, const std::string& body) const {
  HttpResponse r = Send({.path = path, .body = body});
  if (r.malformed) {
    Err("Error in get request: " + r.error + "\n");
    return "";
  }
  if (!r.ok()) AbortTransport(r.error);
  return std::move(r.body);
}

void ApplianceClient::DelRequest(const Path& path) const {
  Out(PrettyOrEmpty(bodyOrAbort(Send({.method = "DELETE", .path = path}))));
}

std::string ApplianceClient::PostRequest(const Path& path, const std::string& body) const {
  return PrettyOrEmpty(bodyOrAbort(Send({.method = "POST", .path = path, .body = body, .timeouts = timeouts::kLong})));
}

std::string ApplianceClient::PostRequestRaw(const Path& path, const std::string& body,
                                            const std::string& osType) const {
  return bodyOrAbort(
      Send({.method = "POST", .path = path, .body = body, .timeouts = timeouts::kLong, .osType = osType}));
}

void ApplianceClient::PostRequestRawToFile(const Path& path, const std::string& body, const std::string& osType,
                                           AtomicFile& file) const {
  HttpResponse r = SendToFile(
      {.method = "POST", .path = path, .body = body, .timeouts = timeouts::kLong, .osType = osType}, file);
  // The file's own error is reported ahead of the transport's, as it names the local cause.
  if (!file.Error().empty()) AbortTransport(file.Error());
  if (!r.ok()) AbortTransport(r.error);
}

std::string ApplianceClient::PostFile(const Path& path, const std::string& file,
                                      const std::map<std::string, std::string>& extraHeaders,
                                      const ProgressFn& progress) const {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::string err = OsError("open", file);
    // Where a relative path was looked for.
    char cwd[4096];
    Out(std::string("PWD: ") + (getcwd(cwd, sizeof cwd) ? cwd : "") + "\n");
    AbortTransport(err);
  }
  struct stat st {};
  int statFailed = fstat(fd, &st);
  std::string statErr = statFailed != 0 ? OsError("stat", file) : "";
  close(fd);
  if (statFailed != 0) AbortTransport(statErr);
  MultipartForm form = createMultipartFormData("file", file);
  Headers_t fixed = {
      {"token", token_.value_or("")},
      {"Content-Type", form.contentType},
      {"accept", "*/*"},
      {"cache-control", "no-cache"},
      {"connection", "keep-alive"},
      {"kv-content-length", std::to_string(st.st_size)},
      {"enctype", "multipart/form-data"},
      {"Content-Disposition", "form-data; name=\"file\"; filename=\"file\""},
  };
  auto sameName = [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
  };
  // Asking for compressed answers and then not decoding them would lose the
  // appliance's JSON answer; the HTTP layer decodes what it asked for.
  std::string acceptEncoding = "gzip, deflate";
  for (const auto& [name, value] : extraHeaders) {
    if (sameName(name, "accept-encoding")) {
      acceptEncoding = value;
      continue;
    }
    const std::string& header = name;  // clang 14 cannot capture a structured binding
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
  req.streamFile = file;
  req.bodyPrefix = form.prefix;
  req.bodySuffix = form.suffix;
  req.uploadProgress = progress;
  HttpResponse r = core::Send(req);
  noteStatus(r.status);
  return PrettyOrEmpty(bodyOrAbort(std::move(r)));
}

}  // namespace core
