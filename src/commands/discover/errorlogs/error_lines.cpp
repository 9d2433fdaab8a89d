#include "commands/discover/errorlogs/error_lines.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <unordered_map>

#include "commands/discover/errorlogs/text.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {

namespace {

// Compiled once, shared read-only by every worker.
const RE2& errorPattern() {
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

std::string chompCRLF(const std::string& s) {
  size_t end = s.size();
  while (end > 0 && (s[end - 1] == '\r' || s[end - 1] == '\n')) --end;
  return s.substr(0, end);
}

}  // namespace

bool isErrorLine(std::string_view s) { return RE2::PartialMatch(re2::StringPiece(s.data(), s.size()), errorPattern()); }

void errorLineSelector::Add(const std::string& raw) {
  const int64_t i = index_++;
  if (!dedupe_) {
    std::string line = chompCRLF(raw);
    if (!isErrorLine(line)) return;
    if (n_ < 1 || static_cast<int64_t>(last_.size()) < n_) {
      last_.push_back(std::move(line));
    } else {
      last_[next_] = std::move(line);
      next_ = (next_ + 1) % last_.size();
    }
    return;
  }
  std::string text = base::TrimSpace(chompCRLF(raw));
  if (!isErrorLine(text)) return;
  auto it = byText_.find(text);
  if (it != byText_.end()) {
    groups_[it->second].count++;
    groups_[it->second].lastIdx = i;
  } else {
    byText_.emplace(text, groups_.size());
    groups_.push_back({std::move(text), 1, i});
  }
}

std::vector<std::string> errorLineSelector::Lines() const {
  std::vector<std::string> out(last_.begin() + static_cast<ptrdiff_t>(next_), last_.end());
  out.insert(out.end(), last_.begin(), last_.begin() + static_cast<ptrdiff_t>(next_));
  return out;
}

std::vector<errGroup> errorLineSelector::Groups() const {
  std::vector<errGroup> groups = groups_;
  auto byLastIdx = [](const errGroup& a, const errGroup& b) { return a.lastIdx < b.lastIdx; };
  std::sort(groups.begin(), groups.end(), byLastIdx);
  if (n_ >= 1 && static_cast<int64_t>(groups.size()) > n_) groups.erase(groups.begin(), groups.end() - n_);
  return groups;
}

std::vector<std::string> lastErrorLines(const std::vector<std::string>& lines, int64_t n) {
  errorLineSelector s(n, false);
  for (const auto& l : lines) s.Add(l);
  return s.Lines();
}

std::vector<errGroup> dedupeErrorLines(const std::vector<std::string>& lines, int64_t n) {
  errorLineSelector s(n, true);
  for (const auto& l : lines) s.Add(l);
  return s.Groups();
}

std::string extractTimestamp(const std::string& line) {
  re2::StringPiece match;
  if (!RE2::PartialMatch(line, timestampPattern(), &match)) return "";
  return base::TrimSpace(std::string(match.data(), match.size()));
}

}  // namespace discover::errorlogs
