#pragma once
// Which lines of a log's tail enter the report, and their timestamps.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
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

// The same selection fed one line at a time, keeping only what the result
// needs while lines arrive: the last n error lines, or one group per
// distinct error line.
class errorLineSelector {
 public:
  errorLineSelector(int64_t n, bool dedupe) : n_(n), dedupe_(dedupe) {}
  void Add(const std::string& line);
  std::vector<std::string> Lines() const;  // as lastErrorLines
  std::vector<errGroup> Groups() const;    // as dedupeErrorLines

 private:
  int64_t n_;
  bool dedupe_;
  int64_t index_ = 0;  // position of the next line in the window
  std::vector<std::string> last_;  // ring of the last n error lines (all when n < 1)
  size_t next_ = 0;                // oldest slot of the ring once it is full
  std::vector<errGroup> groups_;
  std::unordered_map<std::string, size_t> byText_;
};

// True when the line holds one of the error words, in any letter case.
bool isErrorLine(std::string_view line);

// The leftmost timestamp in the line, in its own form; empty when none.
std::string extractTimestamp(const std::string& line);

}  // namespace discover::errorlogs
