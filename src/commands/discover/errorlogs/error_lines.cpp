#include "commands/discover/errorlogs/error_lines.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <unordered_map>

#include "commands/discover/errorlogs/text.hpp"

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

bool isErrorLine(const std::string& s) { return RE2::PartialMatch(s, errorPattern()); }

}  // namespace

std::vector<std::string> lastErrorLines(const std::vector<std::string>& lines, int64_t n) {
  std::vector<std::string> selected;
  for (const auto& raw : lines) {
    std::string line = chompCRLF(raw);
    if (isErrorLine(line)) selected.push_back(std::move(line));
  }
  if (n < 1 || n >= static_cast<int64_t>(selected.size())) return selected;
  return {selected.end() - n, selected.end()};
}

std::vector<errGroup> dedupeErrorLines(const std::vector<std::string>& lines, int64_t n) {
  std::vector<errGroup> groups;
  std::unordered_map<std::string, size_t> index;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string text = trimSpace(chompCRLF(lines[i]));
    if (!isErrorLine(text)) continue;
    auto it = index.find(text);
    if (it != index.end()) {
      groups[it->second].count++;
      groups[it->second].lastIdx = static_cast<int64_t>(i);
    } else {
      index.emplace(text, groups.size());
      groups.push_back({text, 1, static_cast<int64_t>(i)});
    }
  }
  auto byLastIdx = [](const errGroup& a, const errGroup& b) { return a.lastIdx < b.lastIdx; };
  std::sort(groups.begin(), groups.end(), byLastIdx);
  if (n >= 1 && static_cast<int64_t>(groups.size()) > n) groups.erase(groups.begin(), groups.end() - n);
  return groups;
}

std::string extractTimestamp(const std::string& line) {
  re2::StringPiece match;
  if (!RE2::PartialMatch(line, timestampPattern(), &match)) return "";
  return trimSpace(std::string(match.data(), match.size()));
}

}  // namespace discover::errorlogs
