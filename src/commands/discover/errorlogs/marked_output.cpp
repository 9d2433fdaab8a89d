#include "commands/discover/errorlogs/marked_output.hpp"

#include <string_view>

#include "commands/discover/errorlogs/error_lines.hpp"
#include "commands/discover/errorlogs/text.hpp"

namespace discover::errorlogs {

namespace {

constexpr std::string_view kFileStart = "===KVFILE:";
constexpr std::string_view kMissing = "===KVMISSING:";
constexpr std::string_view kEnd = "===";

// The path of a marker line of this kind, or false.
bool markerPath(std::string_view line, std::string_view start, std::string& path) {
  if (line.size() < start.size() + kEnd.size()) return false;
  if (!line.starts_with(start) || !line.ends_with(kEnd)) return false;
  path = std::string(line.substr(start.size(), line.size() - start.size() - kEnd.size()));
  return true;
}

}  // namespace

std::vector<fileBlock> parseMarkedOutput(const std::string& output) {
  std::vector<fileBlock> blocks;
  bool current = false;
  size_t pos = 0;
  while (pos <= output.size()) {
    size_t nl = output.find('\n', pos);
    if (nl == std::string::npos) nl = output.size();
    std::string_view line(output.data() + pos, nl - pos);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string path;
    if (markerPath(line, kFileStart, path)) {
      blocks.push_back({path, {}, false});
      current = true;
    } else if (markerPath(line, kMissing, path)) {
      blocks.push_back({path, {}, true});
      current = false;
    } else if (current) {
      blocks.back().lines.emplace_back(line);
    }
    pos = nl + 1;
  }
  return blocks;
}

void ingestFileBlocks(hostResult& result, const std::vector<fileBlock>& blocks, int64_t lastN, bool dedupe) {
  for (const auto& b : blocks) {
    if (b.missing) continue;
    result.logsSeen++;
    if (dedupe) {
      for (auto& g : dedupeErrorLines(b.lines, lastN)) {
        result.rows.push_back({b.path, extractTimestamp(g.text), g.text, g.count});
      }
    } else {
      for (auto& line : lastErrorLines(b.lines, lastN)) {
        result.rows.push_back({b.path, extractTimestamp(line), trimSpace(line), 1});
      }
    }
  }
}

}  // namespace discover::errorlogs
