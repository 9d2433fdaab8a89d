/*
 * Turns marker-delimited command output into error rows, either from a complete string or from
 * pieces as they arrive. The whole-string path is parseMarkedOutput, whose blocks go to
 * ingestFileBlocks. The streaming path is Feed, which rebuilds lines across pieces and passes each
 * to line(); a marker there closes the open block and may start another, and closeBlock turns the
 * kept error lines into rows. Finish must follow the last Feed, as it handles an unfinished line,
 * closes the last block and hands the rows over.
 */
#include "commands/discover/errorlogs/marked_output.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <utility>

#include "commands/discover/errorlogs/error_lines.hpp"
#include "commands/discover/errorlogs/text.hpp"
#include "base/password.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {

namespace {

constexpr std::string_view kEnd = "===";

// Room for `more` rows at once, yet still geometric: a host sending many
// small files must not cost a reallocation per file.
void makeRoom(std::vector<errorRow>& rows, size_t more) {
  // With 8 rows in a capacity of 8, asking for 1 more reserves max(9, 16) = 16. With 100 of 100
  // used, asking for 500 reserves max(600, 200) = 600.
  if (rows.capacity() - rows.size() < more) rows.reserve(std::max(rows.size() + more, 2 * rows.capacity()));
}

// The path of a marker line of this kind, or false.
bool markerPath(std::string_view line, std::string_view start, std::string& path) {
  // Keeps the unsigned length computed below from wrapping. An empty path still passes, as in
  // "===KVFILE:===".
  if (line.size() < start.size() + kEnd.size()) return false;
  if (!line.starts_with(start) || !line.ends_with(kEnd)) return false;
  // For "===KVFILE-ab:/x.log===" the line has 22 characters, the start 13 and the end 3, which
  // leaves the 6 of "/x.log".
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
  // Each digit carries 4 random bits, so the token holds 128.
  for (int i = 0; i < 32; ++i) t += kHex[base::SecureRandomBelow(16)];
  return t;
}

std::vector<fileBlock> parseMarkedOutput(const std::string& output, const std::string& token) {
  const std::string kFileStart = markerStart("KVFILE", token);
  const std::string kMissing = markerStart("KVMISSING", token);
  std::vector<fileBlock> blocks;
  bool current = false;
  size_t pos = 0;
  // The test includes pos == size, so empty output gets one pass, and output ending in a newline
  // yields a last empty line, which is stored if a file is open.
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
      // Lines after a missing-file marker belong to no file and are dropped until the next file
      // marker. So are lines before the first one.
      current = false;
    } else if (current) {
      blocks.back().lines.emplace_back(line);
    }
    pos = nl + 1;
  }
  return blocks;
}

// The file now being read. It exists from its start marker until closeBlock, and current_ is null
// between files.
struct markedOutputReader::block {
  std::string path;
  int64_t lines = 0;  // lines of the block so far
  // The error lines among the last `window_` lines, with their position.
  std::deque<std::pair<int64_t, std::string>> errors;
};

markedOutputReader::markedOutputReader(std::string token, int64_t lastN, bool dedupe, int64_t window)
    : fileStart_(markerStart("KVFILE", token)),
      missing_(markerStart("KVMISSING", token)),
      noFolder_(noFolderMarker(token)),
      lastN_(lastN),
      dedupe_(dedupe),
      window_(window) {}

// Defined here because the unique_ptr member can only delete a block where that type is complete.
markedOutputReader::~markedOutputReader() = default;

// A line may be split anywhere between calls. Feeding "ab" and then "c\nd\n" stores "ab",
// completes it to "abc", and then passes "d" on directly.
void markedOutputReader::Feed(std::string_view bytes) {
  size_t pos = 0;
  while (true) {
    size_t nl = bytes.find('\n', pos);
    std::string_view piece = bytes.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    // A line that lies whole inside this piece, with nothing pending, is passed on as a view
    // without being copied.
    if (partial_.empty() && !partialCut_ && nl != std::string_view::npos) {
      line(piece.substr(0, kLongestLine));
    } else {
      // Cannot wrap, since partial_ never grows past kLongestLine. Once it is full, room is 0 and
      // the rest of the line is discarded up to its newline.
      const size_t room = kLongestLine - partial_.size();
      if (piece.size() > room) partialCut_ = true;
      partial_.append(piece.substr(0, room));
      // The unfinished line waits in partial_ for the next Feed or for Finish.
      if (nl == std::string_view::npos) return;
      line(partial_);
      partial_.clear();
      partialCut_ = false;
    }
    pos = nl + 1;
  }
}

void markedOutputReader::line(std::string_view text) {
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text == noFolder_) sawNoFolder_ = true;
  std::string path;
  if (markerPath(text, fileStart_, path) || markerPath(text, missing_, path)) {
    closeBlock();
    // A missing-file marker ends the previous file but opens none, so current_ stays null and the
    // lines after it are ignored.
    if (text.starts_with(missing_)) return;
    current_ = std::make_unique<block>();
    current_->path = std::move(path);
    logsSeen_++;
    return;
  }
  if (!current_) return;
  const int64_t at = current_->lines++;
  if (isErrorLine(text)) current_->errors.emplace_back(at, text);
  // The window counts all lines, not just error lines, so old errors expire on ordinary lines too.
  // With a window of 3, after the fifth line positions below 5 - 3 = 2 are dropped and 2, 3 and 4
  // may stay.
  while (window_ > 0 && !current_->errors.empty() && current_->errors.front().first < current_->lines - window_) {
    current_->errors.pop_front();
  }
}

void markedOutputReader::closeBlock() {
  if (!current_) return;
  // Each text moves from the block to the selector to its row, and what is
  // emptied is freed on the way: a large window is held once, not thrice.
  errorLineSelector selected(lastN_, dedupe_);
  auto& errors = current_->errors;
  // The selector must have every text before current_ is reset below, because `errors` refers into
  // that block.
  for (; !errors.empty(); errors.pop_front()) selected.Add(std::move(errors.front().second));
  // One shared path string serves every row of this file.
  auto file = std::make_shared<const std::string>(std::move(current_->path));
  current_.reset();
  // With dedupe a row carries its group's text and count; without it each line is trimmed and
  // becomes a row with count 1.
  if (dedupe_) {
    auto groups = selected.TakeGroups();
    makeRoom(rows_, groups.size());
    for (; !groups.empty(); groups.pop_front()) {
      rows_.push_back(errorRowOf(file, std::move(groups.front().text), groups.front().count));
    }
  } else {
    auto lines = selected.TakeLines();
    makeRoom(rows_, lines.size());
    for (auto& l : lines) {
      base::TrimSpaceInPlace(l);
      rows_.push_back(errorRowOf(file, std::move(l), 1));
    }
  }
}

void markedOutputReader::Finish(hostResult& result) {
  // The text after the last newline is a line too, as in parseMarkedOutput;
  // an empty one is no line of the file's tail.
  if (!partial_.empty()) line(partial_);
  partial_.clear();
  partialCut_ = false;
  closeBlock();
  // Added to rather than assigned, so what the result already holds is kept, as with the rows
  // below.
  result.logsSeen += logsSeen_;
  if (result.rows.empty()) {
    result.rows = std::move(rows_);
  } else {
    result.rows.reserve(result.rows.size() + rows_.size());
    for (auto& r : rows_) result.rows.push_back(std::move(r));
  }
  // A moved-from vector has no promised content, so it is emptied explicitly. With the count reset
  // as well, a second Finish adds nothing.
  rows_ = {};
  logsSeen_ = 0;
}

// Works on whole blocks with no tail window, unlike the streaming reader. A missing block adds
// neither a count nor rows, while a block without error lines still counts as a file read.
void ingestFileBlocks(hostResult& result, const std::vector<fileBlock>& blocks, int64_t lastN, bool dedupe) {
  for (const auto& b : blocks) {
    if (b.missing) continue;
    result.logsSeen++;
    auto file = std::make_shared<const std::string>(b.path);
    if (dedupe) {
      for (auto& g : dedupeErrorLines(b.lines, lastN)) result.rows.push_back(errorRowOf(file, std::move(g.text), g.count));
    } else {
      for (auto& line : lastErrorLines(b.lines, lastN)) result.rows.push_back(errorRowOf(file, base::TrimSpace(line), 1));
    }
  }
}

}  // namespace discover::errorlogs
