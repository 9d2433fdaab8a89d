/*
 * Reads size and time limits from environment variables, going back to the variable for every
 * call. One parser serves them all and yields the built-in default for unset, empty or malformed
 * values.
 */
#include "base/host_limits.hpp"

#include <cerrno>
#include <cstdlib>

namespace base {
namespace {

// A positive whole number from the environment, else the fallback.
long long positiveSetting(const char* name, long long fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  char* end = nullptr;
  errno = 0;
  long long n = std::strtoll(v, &end, 10);
  // "64MB" stops at M and falls back; errno catches numbers too large for long long.
  if (*end != '\0' || errno != 0 || n <= 0) return fallback;
  return n;
}

}  // namespace

size_t HostOutputLimitBytes() {
  long long mib = positiveSetting("KV_HOST_OUTPUT_LIMIT_MIB", 64);
  // Capped at 2^20 MiB, so the shift gives at most 2^40 bytes.
  if (mib > (1LL << 20)) mib = 1LL << 20;
  return static_cast<size_t>(mib) << 20;
}

size_t AnswerLimitBytes() {
  long long mib = positiveSetting("KV_ANSWER_LIMIT_MIB", 512);
  if (mib > (1LL << 20)) mib = 1LL << 20;
  return static_cast<size_t>(mib) << 20;
}

std::chrono::seconds IdleTimeout() { return std::chrono::seconds(positiveSetting("KV_IDLE_TIMEOUT_SECONDS", 600)); }

}  // namespace base
