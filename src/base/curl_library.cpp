// The HTTP library is loaded when the first request is made, not at every
// start: with the TLS, directory, name and compression libraries it brings
// along it was most of the cost of a command that makes no request. Each
// function below stands in for the library's own and hands the call on.
#include <curl/curl.h>

#include <cstdarg>

#include "base/shared_library.hpp"

#ifndef KVCTL_CURL_LIBRARY
#error "KVCTL_CURL_LIBRARY names the HTTP library to load (its soname)"
#endif

#define KVCTL_FORWARD(name) KVCTL_FORWARD_FROM(KVCTL_CURL_LIBRARY, name)

extern "C" {

CURLcode curl_global_init(long flags) {
  KVCTL_FORWARD(curl_global_init)(flags);
}
CURL* curl_easy_init(void) {
  KVCTL_FORWARD(curl_easy_init)();
}
void curl_easy_cleanup(CURL* h) {
  KVCTL_FORWARD(curl_easy_cleanup)(h);
}
void curl_easy_reset(CURL* h) {
  KVCTL_FORWARD(curl_easy_reset)(h);
}
CURLcode curl_easy_perform(CURL* h) {
  KVCTL_FORWARD(curl_easy_perform)(h);
}
const char* curl_easy_strerror(CURLcode rc) {
  KVCTL_FORWARD(curl_easy_strerror)(rc);
}
void curl_free(void* p) {
  KVCTL_FORWARD(curl_free)(p);
}
struct curl_slist* curl_slist_append(struct curl_slist* list, const char* s) {
  KVCTL_FORWARD(curl_slist_append)(list, s);
}
void curl_slist_free_all(struct curl_slist* list) {
  KVCTL_FORWARD(curl_slist_free_all)(list);
}
CURLU* curl_url(void) {
  KVCTL_FORWARD(curl_url)();
}
void curl_url_cleanup(CURLU* u) {
  KVCTL_FORWARD(curl_url_cleanup)(u);
}
CURLUcode curl_url_get(CURLU* u, CURLUPart part, char** out, unsigned int flags) {
  KVCTL_FORWARD(curl_url_get)(u, part, out, flags);
}
CURLUcode curl_url_set(CURLU* u, CURLUPart part, const char* in, unsigned int flags) {
  KVCTL_FORWARD(curl_url_set)(u, part, in, flags);
}
const char* curl_url_strerror(CURLUcode rc) {
  KVCTL_FORWARD(curl_url_strerror)(rc);
}

// The value after the option is read as the library reads it: its type
// follows from the option's number range.
CURLcode curl_easy_setopt(CURL* h, CURLoption option, ...) {
  static auto* const real = base::LibraryFunction<decltype(::curl_easy_setopt)>(KVCTL_CURL_LIBRARY, "curl_easy_setopt");
  va_list args;
  va_start(args, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = real(h, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = real(h, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = real(h, option, va_arg(args, void (*)(void)));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = real(h, option, va_arg(args, curl_off_t));
  } else {
    rc = real(h, option, va_arg(args, void*));
  }
  va_end(args);
  return rc;
}

// Every kind of information is asked for with a pointer to fill.
CURLcode curl_easy_getinfo(CURL* h, CURLINFO info, ...) {
  static auto* const real = base::LibraryFunction<decltype(::curl_easy_getinfo)>(KVCTL_CURL_LIBRARY, "curl_easy_getinfo");
  va_list args;
  va_start(args, info);
  void* out = va_arg(args, void*);
  va_end(args);
  return real(h, info, out);
}

}  // extern "C"
#undef KVCTL_FORWARD
