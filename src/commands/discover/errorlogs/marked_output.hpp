#pragma once
// The marker-line protocol of remote log reading: "===KVFILE-<token>:<path>==="
// starts one file's lines, "===KVMISSING-<token>:<path>===" names a file that
// could not be read. The token is random per run; without one the markers
// read "===KVFILE:<path>===" and so on.
#include <cstdint>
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

}  // namespace discover::errorlogs
