#pragma once
// The marker-line protocol of remote log reading: "===KVFILE:<path>==="
// starts one file's lines, "===KVMISSING:<path>===" names a file that could
// not be read.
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

std::vector<fileBlock> parseMarkedOutput(const std::string& output);

// Adds the error rows of every read block to the result and counts the
// files read.
void ingestFileBlocks(hostResult& result, const std::vector<fileBlock>& blocks, int64_t lastN, bool dedupe);

}  // namespace discover::errorlogs
