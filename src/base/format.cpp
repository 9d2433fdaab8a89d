/*
 * Turns values into display text. Quoting and duration formatting build their strings by
 * appending, and durations share one helper that renders a quotient with its decimal fraction. The
 * printf wrapper measures its output before writing it, so length has no fixed bound.
 */
#include "base/format.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdint>

namespace base {

std::string Quote(std::string_view text) {
  std::string out = "\"";
  // Bytes are taken unsigned so that UTF-8 bytes, 0x80 and up, do not compare as negative and
  // below 0x20; they pass through unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {
// Fraction digits of v / unit without trailing zeros, e.g. 1500ms -> "1.5".
std::string withFraction(uint64_t v, uint64_t unit) {
  // The unit must be a power of ten. With v = 1050000 and unit = 1000000 the remainder 50000 gives
  // the digits 050000, trimmed to "1.05"; the leading zero has to stay.
  std::string s = std::to_string(v / unit);
  uint64_t frac = v % unit;
  if (frac == 0) return s;
  std::string digits;
  for (uint64_t u = unit / 10; u > 0; u /= 10) {
    digits += static_cast<char>('0' + (frac / u) % 10);
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return s + "." + digits;
}
}  // namespace

std::string FormatDuration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  std::string sign = ns < 0 ? "-" : "";
  // Adding one before negating keeps the smallest int64_t, whose magnitude does not fit the type,
  // from overflowing.
  uint64_t u = ns < 0 ? static_cast<uint64_t>(-(ns + 1)) + 1 : static_cast<uint64_t>(ns);
  if (u < 1000) return sign + std::to_string(u) + "ns";
  if (u < 1000000) return sign + withFraction(u, 1000) + "µs";
  if (u < 1000000000) return sign + withFraction(u, 1000000) + "ms";
  uint64_t secsTotal = u / 1000000000, subSec = u % 1000000000;
  uint64_t h = secsTotal / 3600, m = (secsTotal / 60) % 60, s = secsTotal % 60;
  std::string out = sign;
  if (h) out += std::to_string(h) + "h";
  // Minutes are written even when zero once there are hours: 3600.5 seconds gives 1h0m0.5s.
  if (h || m) out += std::to_string(m) + "m";
  out += withFraction(s * 1000000000 + subSec, 1000000000) + "s";
  return out;
}

std::string Sprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first vsnprintf uses up ap, so the second pass needs its own copy.
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  // A negative n, an encoding error, gives an empty string.
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) std::vsnprintf(out.data(), n + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

}  // namespace base
