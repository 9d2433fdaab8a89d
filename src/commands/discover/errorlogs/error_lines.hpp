#pragma once
// Which lines of a log's tail enter the report, and their timestamps.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"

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
// distinct error line. Each text is held once; the Take calls hand it over
// and leave the selector empty.
class errorLineSelector {
 public:
  errorLineSelector(int64_t n, bool dedupe) : n_(n), dedupe_(dedupe) {}
  void Add(std::string&& line);
  void Add(const std::string& line) { Add(std::string(line)); }
  std::vector<std::string> TakeLines();  // as lastErrorLines
  std::deque<errGroup> TakeGroups();     // as dedupeErrorLines

 private:
  int64_t n_;
  bool dedupe_;
  int64_t index_ = 0;  // position of the next line in the window
  std::vector<std::string> last_;  // ring of the last n error lines (all when n < 1)
  size_t next_ = 0;                // oldest slot of the ring once it is full
  std::deque<errGroup> groups_;    // a deque, so that the keys below stay valid
  std::unordered_map<std::string_view, size_t> byText_;  // views of groups_ texts
};

// True when the line holds one of the error words, in any letter case.
bool isErrorLine(std::string_view line);

// The leftmost timestamp in the line, in its own form; empty when none.
std::string extractTimestamp(const std::string& line);
// Where that timestamp lies in the line: offset and length (0 when none).
std::pair<size_t, size_t> timestampSpan(std::string_view line);

// A row of the file's error line, its timestamp found in the line.
errorRow errorRowOf(std::shared_ptr<const std::string> file, std::string line, int64_t count);

}  // namespace discover::errorlogs
