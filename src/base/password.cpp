#include "base/password.hpp"

#include <cerrno>
#include <sys/random.h>

#include "base/console.hpp"

namespace base {

unsigned SecureRandomBelow(unsigned bound) {
  // Rejection sampling keeps every value equally likely.
  const unsigned limit = (0xFFFFFFFFu / bound) * bound;
  while (true) {
    unsigned v = 0;
    ssize_t n = getrandom(&v, sizeof v, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof v)) PrintErrorLog({"secure random source unavailable"});
    if (v < limit) return v % bound;
  }
}

std::string PasswordGenerator(int length) {
  static constexpr char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (length < 6) length = 6;
  std::string out;
  for (int i = 0; i < length; ++i) out += kChars[SecureRandomBelow(62)];
  out[5] = SecureRandomBelow(2) == 0 ? '@' : '#';
  return out;
}

}  // namespace base
