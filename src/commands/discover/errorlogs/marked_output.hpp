#pragma once
// The marker-line protocol of remote log reading: "===KVFILE-<token>:<path>==="
// starts one file's lines, "===KVMISSING-<token>:<path>===" names a file that
// could not be read. The token is random per run; without one the markers
// read "===KVFILE:<path>===" and so on.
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

// parseMarkedOutput and ingestFileBlocks on output that arrives in pieces:
// only the selection of each file's error lines is kept, not its lines.
class markedOutputReader {
 public:
  markedOutputReader(std::string token, int64_t lastN, bool dedupe);
  ~markedOutputReader();
  void Feed(std::string_view bytes);
  // After the last piece: the rows and the count of files read.
  void Finish(hostResult& result);
  // A line of its own said that the host has no discovery folder.
  bool SawNoFolder() const { return sawNoFolder_; }

 private:
  void line(std::string_view text);
  struct block;
  std::string fileStart_, missing_, noFolder_;
  bool sawNoFolder_ = false;
  int64_t lastN_;
  bool dedupe_;
  std::string partial_;
  std::vector<std::unique_ptr<block>> blocks_;
  block* current_ = nullptr;
};

}  // namespace discover::errorlogs
