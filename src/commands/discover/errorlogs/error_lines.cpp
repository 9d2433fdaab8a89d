#include "commands/discover/errorlogs/error_lines.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "commands/discover/errorlogs/text.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {

namespace {

// Compiled once, shared read-only by every worker.
const RE2& errorPattern() {
  // Matches anywhere and in either case, so "0 errors" counts too.
  static const RE2 re("(?i)ERROR|FAILED|FATAL|EXCEPTION");
  return re;
}

const RE2& timestampPattern() {
  static const RE2 re(
      "(\\d{4}-\\d{2}-\\d{2}[ T]\\d{2}:\\d{2}:\\d{2}(?:[.,]\\d+)?(?:\\s?[+-]\\d{2}:?\\d{2}|Z)?"
      "|\\d{2}/\\d{2}/\\d{4}[ T]\\d{2}:\\d{2}:\\d{2}(?:[.,]\\d+)?"
      "|[A-Z][a-z]{2}\\s+\\d{1,2}\\s+\\d{2}:\\d{2}:\\d{2})");
  return re;
}

void chompCRLF(std::string& s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
}

}  // namespace

bool isErrorLine(std::string_view s) { return RE2::PartialMatch(re2::StringPiece(s.data(), s.size()), errorPattern()); }

void errorLineSelector::Add(std::string&& line) {
  const int64_t i = index_++;
  chompCRLF(line);
  if (!dedupe_) {
    if (!isErrorLine(line)) return;
    if (n_ < 1 || static_cast<int64_t>(last_.size()) < n_) {
      last_.push_back(std::move(line));
    } else {
      last_[next_] = std::move(line);
      next_ = (next_ + 1) % last_.size();
    }
    return;
  }
  base::TrimSpaceInPlace(line);
  if (!isErrorLine(line)) return;
  auto it = byText_.find(line);
  if (it != byText_.end()) {
    groups_[it->second].count++;
    groups_[it->second].lastIdx = i;
  } else {
    groups_.push_back({std::move(line), 1, i});
    byText_.emplace(groups_.back().text, groups_.size() - 1);
  }
}

std::vector<std::string> errorLineSelector::TakeLines() {
  std::rotate(last_.begin(), last_.begin() + static_cast<ptrdiff_t>(next_), last_.end());
  next_ = 0;
  return std::exchange(last_, {});
}

std::deque<errGroup> errorLineSelector::TakeGroups() {
  byText_ = {};  // its keys point into the texts about to move
  std::deque<errGroup> groups = std::exchange(groups_, {});
  auto byLastIdx = [](const errGroup& a, const errGroup& b) { return a.lastIdx < b.lastIdx; };
  std::sort(groups.begin(), groups.end(), byLastIdx);
  if (n_ >= 1 && static_cast<int64_t>(groups.size()) > n_) groups.erase(groups.begin(), groups.end() - n_);
  return groups;
}

std::vector<std::string> lastErrorLines(const std::vector<std::string>& lines, int64_t n) {
  errorLineSelector s(n, false);
  for (const auto& l : lines) s.Add(l);
  return s.TakeLines();
}

std::vector<errGroup> dedupeErrorLines(const std::vector<std::string>& lines, int64_t n) {
  errorLineSelector s(n, true);
  for (const auto& l : lines) s.Add(l);
  auto groups = s.TakeGroups();
  return {std::make_move_iterator(groups.begin()), std::make_move_iterator(groups.end())};
}

std::pair<size_t, size_t> timestampSpan(std::string_view line) {
  re2::StringPiece match;
  if (!RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), timestampPattern(), &match)) return {0, 0};
  // Every form starts and ends with a letter, a digit or "Z": no blank to trim.
  return {static_cast<size_t>(match.data() - line.data()), match.size()};
}

errorRow errorRowOf(std::shared_ptr<const std::string> file, std::string line, int64_t count) {
  auto [at, len] = timestampSpan(line);
  return {std::move(file), std::move(line), at, len, count};
}

std::string extractTimestamp(const std::string& line) {
  auto [at, len] = timestampSpan(line);
  return line.substr(at, len);
}

}  // namespace discover::errorlogs
