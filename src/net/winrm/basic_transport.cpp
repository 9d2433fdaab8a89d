#include "net/winrm/basic_transport.hpp"

#include <curl/curl.h>

#include <chrono>
#include <stdexcept>

#include "base/host_limits.hpp"
#include "base/tls_verify.hpp"
#include "net/winrm/curl_post.hpp"

namespace net::winrm {
namespace {

struct Exchange {
  std::string body;
  std::string contentType;
  bool headersSeen = false;
  std::chrono::steady_clock::time_point sent;
  long headerTimeoutSeconds = 60;
  bool headerTimedOut = false;
  IdleWatch idle;
};

size_t onBody(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  if (x->body.size() + size * n > base::HostOutputLimitBytes()) return 0;  // a limit of ours: the transfer ends
  x->body.append(data, size * n);
  return size * n;
}

size_t onHeader(char* data, size_t size, size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  std::string_view line(data, size * n);
  // libcurl calls this for each header line, the status line included, so the first line of an
  // answer already ends the wait for headers.
  x->headersSeen = true;
  if (line.size() > 13 && (line.substr(0, 13) == "Content-Type:" || line.substr(0, 13) == "content-type:")) {
    std::string v(line.substr(13));
    v.erase(0, v.find_first_not_of(" \t"));
    // The line still carries its CR LF. For a blank value find_last_not_of gives npos, and npos +
    // 1 is 0, so the whole text is erased.
    v.erase(v.find_last_not_of(" \t\r\n") + 1);
    x->contentType = v;
  }
  return size * n;
}

// Gives up when the host has not begun to answer within the header time-out;
// a body that is still arriving is never cut off.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* x = static_cast<Exchange*>(user);
  // The idle check comes first because it also covers the time after the headers, when the next
  // line would return early.
  if (!x->idle.Alive(dlnow, ulnow)) return 1;
  if (x->headersSeen) return 0;
  if (std::chrono::steady_clock::now() - x->sent > std::chrono::seconds(x->headerTimeoutSeconds)) {
    x->headerTimedOut = true;
    return 1;
  }
  return 0;
}

}  // namespace

struct BasicTransport::Impl {
  std::string url, user, password;
  HttpSettings settings;
  CURL* handle = nullptr;
};

BasicTransport::BasicTransport(std::string url, std::string user, std::string password, HttpSettings settings)
    : impl_(std::make_unique<Impl>()) {
  CurlGlobalInit();
  impl_->url = std::move(url);
  impl_->user = std::move(user);
  impl_->password = std::move(password);
  impl_->settings = settings;
  impl_->handle = curl_easy_init();
  // The destructor does not run when a constructor throws; impl_ still frees itself, and there is
  // no handle to clean up.
  if (!impl_->handle) throw std::runtime_error("cannot create an HTTP client");
}

BasicTransport::~BasicTransport() {
  if (impl_->handle) curl_easy_cleanup(impl_->handle);
}

TransportReply BasicTransport::Post(const std::string& envelope) {
  CURL* h = impl_->handle;
  curl_easy_reset(h);
  Exchange x;
  x.headerTimeoutSeconds = impl_->settings.responseHeaderTimeoutSeconds;
  char errbuf[CURL_ERROR_SIZE] = {0};
  const bool verify = base::TlsVerifyEnabled();

  SetCurlPost(h, impl_->url, envelope, errbuf, verify);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "kvctl/2.1.8");
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, impl_->settings.connectTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPIDLE, impl_->settings.keepAliveSeconds);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPINTVL, impl_->settings.keepAliveSeconds);
  curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(h, CURLOPT_USERNAME, impl_->user.c_str());
  curl_easy_setopt(h, CURLOPT_PASSWORD, impl_->password.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &x);
  curl_slist* hdrs = nullptr;
  hdrs = curl_slist_append(hdrs, "Content-Type: application/soap+xml;charset=UTF-8");
  hdrs = curl_slist_append(hdrs, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdrs);

  x.sent = std::chrono::steady_clock::now();
  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(hdrs);
  if (rc != CURLE_OK) {
    std::string cause = x.headerTimedOut ? "timeout awaiting response headers"
                        : x.idle.fired   ? x.idle.Text()
                        : errbuf[0]      ? errbuf
                                         : curl_easy_strerror(rc);
    FailureKind kind = x.headerTimedOut || x.idle.fired ? FailureKind::Timeout : CurlFailureKind(h, rc);
    throw TransportError(kind, "Post \"" + impl_->url + "\": " + cause);
  }
  TransportReply reply;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.contentType = std::move(x.contentType);
  reply.body = std::move(x.body);
  return reply;
}

}  // namespace net::winrm
