#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// A point in time as the appliance wrote it: the wall clock of the zone it
// was given in, that zone's offset and name. The default value is the zero
// time (0001-01-01 00:00:00 UTC), which stands for "never set".
struct Timestamp {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int nanos = 0;
  int offsetSeconds = 0;     // east of UTC
  std::string zone = "UTC";  // abbreviation; empty when the offset has no known name
  bool IsZero() const;
};

// RFC 3339 text ("2024-01-31T09:05:07.25+05:30"); nullopt when malformed.
// An offset that the local zone uses at that instant takes the local zone's
// name; "Z" is UTC; any other offset stays nameless.
std::optional<Timestamp> ParseRFC3339(std::string_view text);

// RFC 3339 with the fraction trimmed of trailing zeros and "Z" for UTC:
// the form times take in JSON output.
std::string FormatRFC3339(const Timestamp& t);

// The same text in a buffer of its own, for a writer that copies it at once.
struct StampText {
  char text[160];
  size_t size = 0;
  std::string_view view() const { return {text, size}; }
};
StampText RFC3339Text(const Timestamp& t);

// "2024-01-31 09:05:07.25 +0530 IST": date, time with trimmed fraction,
// numeric offset and zone name (the offset again when the zone has no name).
std::string FormatDateTimeZone(const Timestamp& t);

// "09:05:07" in the zone the time was given in.
std::string FormatClock(const Timestamp& t);

// The present local time through a strftime format (output up to 63 bytes).
std::string FormatLocalNow(const char* strftimeFormat);

}  // namespace base
