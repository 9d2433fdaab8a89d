#include "net/winrm/curl_post.hpp"

#include <cstring>
#include <mutex>

namespace net::winrm {

void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void SetCurlPost(CURL* h, const std::string& url, const std::string& body, char* errbuf, bool verifyTls) {
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, verifyTls ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, verifyTls ? 2L : 0L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
}

std::string CurlFailureText(CURL* h, CURLcode rc, const char* errbuf) {
  std::string why = errbuf != nullptr && errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
  long osErr = 0;
  if (rc == CURLE_COULDNT_CONNECT && curl_easy_getinfo(h, CURLINFO_OS_ERRNO, &osErr) == CURLE_OK && osErr != 0) {
    char buf[256];
    const char* reason = strerror_r(static_cast<int>(osErr), buf, sizeof buf);
    if (why.find(reason) == std::string::npos) why += std::string(" (") + reason + ")";
  }
  return why;
}

}  // namespace net::winrm
