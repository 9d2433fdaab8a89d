#pragma once
// The libcurl setup the WinRM transports have in common.
#include <curl/curl.h>

#include <chrono>
#include <string>

#include "net/failure.hpp"

namespace net::winrm {

using net::FailureKind;

// Once per process, before the first handle.
void CurlGlobalInit();

// A POST of `body` to `url` with errors into `errbuf` (CURL_ERROR_SIZE bytes),
// no signals, and the host's certificate checked when `verifyTls`. `body` must
// outlive the transfer.
void SetCurlPost(CURL* h, const std::string& url, const std::string& body, char* errbuf, bool verifyTls);

// The reason of a failed transfer; a connection that could not be made also
// names the system's reason (e.g. "Connection refused"), which the generic
// libcurl text leaves out.
std::string CurlFailureText(CURL* h, CURLcode rc, const char* errbuf);

// The kind of a failed transfer, from libcurl's code and the system's errno.
FailureKind CurlFailureKind(CURL* h, CURLcode rc);

// Notices a transfer that moves no byte for the idle time-out
// (base::IdleTimeout), from a progress callback.
struct IdleWatch {
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  curl_off_t moved = 0;
  bool fired = false;
  // False (and fired) once nothing has moved for the idle time-out.
  bool Alive(curl_off_t dlnow, curl_off_t ulnow);
  std::string Text() const;  // the reason, for the error message
};

// Installs a progress callback that ends the transfer when `watch` fires;
// `watch` must outlive the transfer.
void SetCurlIdleTimeout(CURL* h, IdleWatch& watch);

}  // namespace net::winrm
