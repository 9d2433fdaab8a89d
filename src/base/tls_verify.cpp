/*
 * Read afresh at each call; the match is exact, so "FALSE", "0" and an empty value leave
 * verification on.
 */
#include "base/tls_verify.hpp"

#include <cstdlib>
#include <string_view>

namespace base {

bool TlsVerifyEnabled() {
  const char* v = std::getenv("KV_TLS_VERIFY");
  return v == nullptr || std::string_view(v) != "false";
}

}  // namespace base
