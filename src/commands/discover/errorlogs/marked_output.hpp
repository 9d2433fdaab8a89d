#pragma once
// The marker-line protocol of remote log reading: "===KVFILE-<token>:<path>==="
// starts one file's lines, "===KVMISSING-<token>:<path>===" names a file that
// could not be read. The token is random per run; without one the markers
// read "===KVFILE:<path>===" and so on.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

struct fileBlock {
  std::string path;
  std::vector<std::string> lines;  // trailing carriage returns removed
  bool missing = false;
};

// "===KVFILE-<token>:" for kind "KVFILE", or "===KVFILE:" when the token is empty.
std::string markerStart(const std::string& kind, const std::string& token);
// "===KVNOFOLDER-<token>===", or "===KVNOFOLDER===" when the token is empty.
std::string noFolderMarker(const std::string& token);
// 32 hexadecimal digits from the secure random source.
std::string newMarkerToken();

std::vector<fileBlock> parseMarkedOutput(const std::string& output, const std::string& token = "");

// Adds the error rows of every read block to the result and counts the
// files read.
void ingestFileBlocks(hostResult& result, const std::vector<fileBlock>& blocks, int64_t lastN, bool dedupe);

// The most lines of one file a host asked for its last `tail` lines may
// rightly send (tail -n -5 is tail -n 5); at least 1.
inline int64_t tailWindow(int64_t tail) {
  if (tail < 0) tail = tail == INT64_MIN ? INT64_MAX : -tail;
  return tail == 0 ? 1 : tail;
}

// parseMarkedOutput and ingestFileBlocks on output that arrives in pieces,
// holding no more than the report needs: of each file only the error lines
// among its last `window` lines (0: all; a host may send more than it was
// asked for), and of each line its first kLongestLine bytes.
class markedOutputReader {
 public:
  static constexpr size_t kLongestLine = 64 * 1024;

  markedOutputReader(std::string token, int64_t lastN, bool dedupe, int64_t window = 0);
  ~markedOutputReader();
  void Feed(std::string_view bytes);
  // After the last piece: the rows and the count of files read.
  void Finish(hostResult& result);
  // A line of its own said that the host has no discovery folder.
  bool SawNoFolder() const { return sawNoFolder_; }

 private:
  void line(std::string_view text);
  void closeBlock();
  struct block;
  std::string fileStart_, missing_, noFolder_;
  bool sawNoFolder_ = false;
  int64_t lastN_;
  bool dedupe_;
  int64_t window_;
  std::string partial_;
  bool partialCut_ = false;  // the line being read is longer than kLongestLine
  std::unique_ptr<block> current_;
  std::vector<errorRow> rows_;
  int64_t logsSeen_ = 0;
};

}  // namespace discover::errorlogs
