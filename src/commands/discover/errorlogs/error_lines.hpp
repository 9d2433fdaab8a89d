#pragma once
// Which lines of a log's tail enter the report, and their timestamps.
#include <cstdint>
#include <string>
#include <vector>

namespace discover::errorlogs {

struct errGroup {
  std::string text;
  int64_t count = 0;
  int64_t lastIdx = 0;
};

// Error lines (trailing CR/LF removed, blanks kept) in window order; the
// last n of them when n >= 1.
std::vector<std::string> lastErrorLines(const std::vector<std::string>& lines, int64_t n);

// Identical trimmed error lines collapsed into counted groups, oldest last
// occurrence first; the n most recent groups when n >= 1.
std::vector<errGroup> dedupeErrorLines(const std::vector<std::string>& lines, int64_t n);

// The leftmost timestamp in the line, in its own form; empty when none.
std::string extractTimestamp(const std::string& line);

}  // namespace discover::errorlogs
