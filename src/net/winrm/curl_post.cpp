#include "net/winrm/curl_post.hpp"

#include <cerrno>
#include <cstring>

#include "base/format.hpp"
#include "base/host_limits.hpp"
#include <mutex>

namespace net::winrm {

void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCurlPost(CURL* h, const std::string& url, const std::string& body, char* errbuf, bool verifyTls) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  // Without this libcurl may use signals for time-outs in name lookups, which does not go with
  // several threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, verifyTls ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, verifyTls ? 2L : 0L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  // The explicit size lets the body hold zero bytes; otherwise libcurl would measure it with
  // strlen.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
}

FailureKind CurlFailureKind(CURL* h, CURLcode rc) {
  long osErr = 0;
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return FailureKind::Unreachable;
    case CURLE_COULDNT_CONNECT:
      // libcurl has one code for every failed connect; the errno tells a connect that timed out
      // from one that was refused.
      curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErr);
      return osErr == ETIMEDOUT ? FailureKind::Timeout : FailureKind::Unreachable;
    case CURLE_OPERATION_TIMEDOUT:
      return FailureKind::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return FailureKind::HostKey;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_WRITE_ERROR:  // our write callback refused: a limit of ours
      return FailureKind::LocalResource;
    default:
      return FailureKind::Protocol;
  }
}

bool IdleWatch::Alive(curl_off_t dlnow, curl_off_t ulnow) {
  auto now = std::chrono::steady_clock::now();
  if (dlnow + ulnow != moved) {
    moved = dlnow + ulnow;
    last = now;
  } else if (now - last >= base::IdleTimeout()) {
    fired = true;
  }
  return !fired;
}

std::string IdleWatch::Text() const {
  return "no data from the host for " + base::FormatDuration(base::IdleTimeout()) +
         " (idle time-out, KV_IDLE_TIMEOUT_SECONDS); timed out";
}

namespace {
int idleProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  // Any value but 0 makes libcurl abort the transfer.
  return static_cast<IdleWatch*>(user)->Alive(dlnow, ulnow) ? 0 : 1;
}
}  // namespace

void SetCurlIdleTimeout(CURL* h, IdleWatch& watch) {
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, idleProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
}

std::string CurlFailureText(CURL* h, CURLcode rc, const char* errbuf) {
  std::string why = errbuf != nullptr && errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
  long osErr = 0;
  if (rc == CURLE_COULDNT_CONNECT && curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErr) == CURLE_OK && osErr != 0) {
    char buf[256];
    // This form of strerror_r returns the text and may leave buf untouched, so only the returned
    // pointer is used.
    const char* reason = strerror_r(static_cast<int>(osErr), buf, sizeof buf);
    if (why.find(reason) == std::string::npos) why += std::string(" (") + reason + ")";
  }
  return why;
}

}  // namespace net::winrm
