#pragma once
// The libcurl setup the WinRM transports have in common.
#include <curl/curl.h>

#include <string>

namespace net::winrm {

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

}  // namespace net::winrm
