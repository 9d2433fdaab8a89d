/*
 * Splits marker-framed remote output into one section per log file and turns each readable section
 * into error rows. There are two routes with the same framing rules: parseMarkedOutput with
 * ingestFileBlocks works on complete text, and markedOutputReader works on pieces of any size. In
 * the reader, Feed assembles lines, line() assigns them to the current file's selector, and
 * Finish, called last, writes the rows.
 */
#include "commands/discover/errorlogs/marked_output.hpp"

#include <string_view>

#include "commands/discover/errorlogs/error_lines.hpp"
#include "commands/discover/errorlogs/text.hpp"
#include "core/password.hpp"
#include "core/strings.hpp"

namespace discover::errorlogs {

namespace {

constexpr std::string_view kEnd = "===";

// The path of a marker line of this kind, or false.
bool markerPath(std::string_view line, std::string_view start, std::string& path) {
  // Keeps prefix and suffix from overlapping and the length below from wrapping around. With an
  // empty token, "===KVFILE:/a===" has 15 characters, and 15 - 10 - 3 leaves the 2 of "/a".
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
  // The <= lets the text after the last newline count as a line, even when it is empty: "a\n"
  // yields "a" and then "".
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
      // Lines after a missing-file marker, like those before the first marker, belong to no file
      // and are dropped.
      current = false;
    } else if (current) {
      blocks.back().lines.emplace_back(line);
    }
    pos = nl + 1;
  }
  return blocks;
}

struct markedOutputReader::block {
  std::string path;
  bool missing = false;
  errorLineSelector selected;
};

markedOutputReader::markedOutputReader(std::string token, int64_t lastN, bool dedupe)
    : fileStart_(markerStart("KVFILE", token)),
      missing_(markerStart("KVMISSING", token)),
      noFolder_(noFolderMarker(token)),
      lastN_(lastN),
      dedupe_(dedupe) {}

// Defined here because destroying the unique_ptrs needs the complete block type, which the header
// only declares.
markedOutputReader::~markedOutputReader() = default;

// Text without a newline waits in partial_ for the next piece: "ab" followed by "c\nd" gives the
// line "abc" and leaves "d" waiting.
void markedOutputReader::Feed(std::string_view bytes) {
  size_t pos = 0;
  while (true) {
    size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) {
      partial_.append(bytes.substr(pos));
      return;
    }
    if (partial_.empty()) {
      line(bytes.substr(pos, nl - pos));
    } else {
      partial_.append(bytes.substr(pos, nl - pos));
      line(partial_);
      // Cleared only after line() returns, since line() works on a view of this buffer.
      partial_.clear();
    }
    pos = nl + 1;
  }
}

void markedOutputReader::line(std::string_view text) {
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text == noFolder_) sawNoFolder_ = true;
  std::string path;
  if (markerPath(text, fileStart_, path) || markerPath(text, missing_, path)) {
    bool missing = text.starts_with(missing_);
    // Each block is allocated separately so that current_ stays valid when the vector grows.
    blocks_.push_back(std::make_unique<block>(block{path, missing, errorLineSelector(lastN_, dedupe_)}));
    current_ = missing ? nullptr : blocks_.back().get();
  } else if (current_ != nullptr) {
    current_->selected.Add(std::string(text));
  }
}

// Call it once, after a successful run: the selections stay in blocks_, so a second call would add
// the same rows and counts again. A file without error lines still counts as seen.
void markedOutputReader::Finish(hostResult& result) {
  line(partial_);  // the text after the last newline is a line too, as in parseMarkedOutput
  partial_.clear();
  current_ = nullptr;
  for (const auto& b : blocks_) {
    if (b->missing) continue;
    result.logsSeen++;
    if (dedupe_) {
      for (auto& g : b->selected.Groups()) result.rows.push_back({b->path, extractTimestamp(g.text), g.text, g.count});
    } else {
      // The timestamp is looked up in the line as selected, and the row then stores the trimmed
      // text. Without deduplication each row stands for one occurrence.
      for (auto& l : b->selected.Lines()) result.rows.push_back({b->path, extractTimestamp(l), core::TrimSpace(l), 1});
    }
  }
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
        result.rows.push_back({b.path, extractTimestamp(line), core::TrimSpace(line), 1});
      }
    }
  }
}

}  // namespace discover::errorlogs
