#include "commands/discover/errorlogs/marked_output.hpp"

#include <string_view>

#include "commands/discover/errorlogs/error_lines.hpp"
#include "commands/discover/errorlogs/text.hpp"
#include "core/password.hpp"

namespace discover::errorlogs {

namespace {

constexpr std::string_view kEnd = "===";

// The path of a marker line of this kind, or false.
bool markerPath(std::string_view line, std::string_view start, std::string& path) {
  if (line.size() < start.size() + kEnd.size()) return false;
  if (!line.starts_with(start) || !line.ends_with(kEnd)) return false;
  path = std::string(line.substr(start.size(), line.size() - start.size() - kEnd.size()));
  return true;
}

}  // namespace

std::string markerStart(const std::string& kind, const std::string& token) {
  return "===" + kind + (token.empty() ? "" : "-" + token) + ":";
}

std::string noFolderMarker(const std::string& token) {
  return "===KVNOFOLDER" + (token.empty() ? "" : "-" + token) + "===";
}

std::string newMarkerToken() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string t;
  for (int i = 0; i < 32; ++i) t += kHex[core::SecureRandomBelow(16)];
  return t;
}

std::vector<fileBlock> parseMarkedOutput(const std::string& output, const std::string& token) {
  const std::string kFileStart = markerStart("KVFILE", token);
  const std::string kMissing = markerStart("KVMISSING", token);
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
