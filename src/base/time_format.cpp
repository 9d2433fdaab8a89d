/*
 * Parses RFC 3339 text into wall-clock fields plus an offset, and writes such fields back in
 * several layouts. The writers share small put functions that take a position in a caller's buffer
 * and return the position after what they wrote, without a terminating zero, so calls chain and
 * the final pointer gives the length. Those functions check no bounds: the buffer has to be large
 * enough beforehand.
 */
#include "base/time_format.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace base {
namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. For 1970-01-01, y becomes 1969.
  y -= m <= 2;
  // Rounds down for negative years too, so that yoe stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days since 1 March; 153 is the length of five months running from March. January is month 10
  // here: (153 * 10 + 2) / 5 = 306.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 days make 400 years. For 1970-01-01, era 4 and yoe 369 give 584388 + 135080 - 719468 =
  // 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads exactly n digits, with no sign or blank accepted, and leaves `out` alone on failure.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// Writes v as at least `width` digits, as "%0*d" would, without printf:
// long listings format times by the thousand.
char* putZeroPadded(char* p, int v, int width) {
  if (v >= 0 && v < 100 && width == 2) {
    *p++ = static_cast<char>('0' + v / 10);
    *p++ = static_cast<char>('0' + v % 10);
    return p;
  }
  if (v >= 0 && v < 10000 && width == 4) {
    // 2024 is written as 20 and then 24 through the two-digit path above.
    p = putZeroPadded(p, v / 100, 2);
    return putZeroPadded(p, v % 100, 2);
  }
  // At most 11 characters for a 32-bit int, so the bound of 16 cuts nothing off.
  if (v < 0) return p + std::snprintf(p, 16, "%0*d", width, v);
  char digitsBuf[12];
  int n = 0;
  do {
    // The digits come out lowest first and are copied in reverse after the zero padding.
    digitsBuf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  for (int i = n; i < width; ++i) *p++ = '0';
  while (n > 0) *p++ = digitsBuf[--n];
  return p;
}

// ".25" for 250 ms: the fraction trimmed of trailing zeros, nothing when whole.
char* putFraction(char* p, int nanos) {
  if (nanos == 0) return p;
  // The trimming loop stops here, so it can't eat the point or the seconds before it. 250000000 is
  // written as ".250000000" and cut back to ".25".
  char* digitsAt = p + 1;
  if (nanos > 0 && nanos <= 999999999) {
    *p++ = '.';
    p = putZeroPadded(p, nanos, 9);
  } else {
    p += std::snprintf(p, 16, ".%09d", nanos);
  }
  while (p > digitsAt && p[-1] == '0') --p;
  return p;
}

char* putOffset(char* p, int offsetSeconds, bool colon) {
  // The sign is taken off before the split into hours and minutes: -19800 gives 330 minutes and so
  // "-0530". Seconds left over in an offset are dropped.
  int m = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
  *p++ = offsetSeconds < 0 ? '-' : '+';
  p = putZeroPadded(p, m / 60, 2);
  if (colon) *p++ = ':';
  return putZeroPadded(p, m % 60, 2);
}

// Room for the widest text any int fields can give.
constexpr size_t kStampRoom = sizeof(StampText{}.text);

char* putDateAndClock(char* p, const Timestamp& t, char between) {
  p = putZeroPadded(p, t.year, 4);
  *p++ = '-';
  p = putZeroPadded(p, t.month, 2);
  *p++ = '-';
  p = putZeroPadded(p, t.day, 2);
  *p++ = between;
  p = putZeroPadded(p, t.hour, 2);
  *p++ = ':';
  p = putZeroPadded(p, t.minute, 2);
  *p++ = ':';
  return putZeroPadded(p, t.second, 2);
}

}  // namespace

bool Timestamp::IsZero() const {
  // The zone name is not compared; only the offset counts.
  return year == 1 && month == 1 && day == 1 && hour == 0 && minute == 0 && second == 0 &&
         nanos == 0 && offsetSeconds == 0;
}

std::optional<Timestamp> ParseRFC3339(std::string_view s) {
  Timestamp t;
  // The size test comes before any direct index. 20 is the shortest valid length, 19 characters of
  // date and time plus "Z", so s[19] can be read below as well.
  if (!digits(s, 0, 4, t.year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, t.month) ||
      s[7] != '-' || !digits(s, 8, 2, t.day) || (s[10] != 'T' && s[10] != 't') ||
      !digits(s, 11, 2, t.hour) || s[13] != ':' || !digits(s, 14, 2, t.minute) || s[16] != ':' ||
      !digits(s, 17, 2, t.second)) {
    return std::nullopt;
  }
  // The month is checked before daysIn uses it as an index. A leap second (":60") is refused.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > daysIn(t.year, t.month) || t.hour > 23 ||
      t.minute > 59 || t.second > 59) {
    return std::nullopt;
  }
  size_t at = 19;
  if (s[at] == '.') {
    size_t start = ++at;
    int scale = 100000000;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      // Digits after the ninth are accepted but dropped. ".25" adds 2 * 100000000 and 5 *
      // 10000000, which is 250000000.
      if (at - start < 9) t.nanos += (s[at] - '0') * scale;
      scale /= 10;
      ++at;
    }
    if (at == start) return std::nullopt;
  }
  if (at >= s.size()) return std::nullopt;
  if ((s[at] == 'Z' || s[at] == 'z') && at + 1 == s.size()) {
    t.zone = "UTC";
    return t;
  }
  int oh = 0, om = 0;
  // The offset must be the last six characters, as in "+05:30"; text after it makes the whole
  // stamp malformed.
  if ((s[at] != '+' && s[at] != '-') || at + 6 != s.size() || !digits(s, at + 1, 2, oh) ||
      s[at + 3] != ':' || !digits(s, at + 4, 2, om) || oh > 23 || om > 59) {
    return std::nullopt;
  }
  t.offsetSeconds = (oh * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
  // The local zone's name when it used this offset at that instant.
  int64_t unix = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 86400 +
                 t.hour * 3600 + t.minute * 60 + t.second - t.offsetSeconds;
  time_t tt = static_cast<time_t>(unix);
  struct tm local {};
  // The offset is compared for that very instant, so a zone with summer time gives its name only
  // on the dates when the offset matches.
  if (localtime_r(&tt, &local) != nullptr && local.tm_gmtoff == t.offsetSeconds && local.tm_zone) {
    t.zone = local.tm_zone;
  } else {
    t.zone.clear();
  }
  return t;
}

StampText RFC3339Text(const Timestamp& t) {
  StampText out;
  char* p = putFraction(putDateAndClock(out.text, t, 'T'), t.nanos);
  if (t.offsetSeconds == 0) {
    *p++ = 'Z';
  } else {
    p = putOffset(p, t.offsetSeconds, true);
  }
  out.size = static_cast<size_t>(p - out.text);
  return out;
}

std::string FormatRFC3339(const Timestamp& t) { return std::string(RFC3339Text(t).view()); }

std::string FormatDateTimeZone(const Timestamp& t) {
  char buf[kStampRoom];
  char* p = putFraction(putDateAndClock(buf, t, ' '), t.nanos);
  *p++ = ' ';
  char* offsetAt = p;
  p = putOffset(p, t.offsetSeconds, false);
  std::string out;
  // One allocation covers the separating blank and whichever follows, the zone name or the
  // repeated offset.
  out.reserve(static_cast<size_t>(p - buf) + 1 + std::max(t.zone.size(), static_cast<size_t>(p - offsetAt)));
  out.append(buf, p);
  out += ' ';
  if (t.zone.empty()) {
    out.append(offsetAt, p);
  } else {
    out += t.zone;
  }
  return out;
}

std::string FormatClock(const Timestamp& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

std::string FormatLocalNow(const char* strftimeFormat) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  // strftime returns 0 when the result doesn't fit, which gives an empty string here and not a cut
  // one.
  size_t n = std::strftime(buf, sizeof buf, strftimeFormat, &local);
  return std::string(buf, n);
}

}  // namespace base
