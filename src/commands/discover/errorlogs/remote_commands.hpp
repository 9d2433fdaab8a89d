#pragma once
// The three read-only shell commands a Linux host runs: the fixed file
// list, the automatic file search and the listing.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

// A value for the inside of a double-quoted shell word: `"`, `$`, backquote
// and `\` escaped, and "./" put before a leading '-' so that find and tail
// cannot take it for an option.
std::string shellQuotedPath(const std::string& path);

// Markers carry `token` (see marked_output.hpp). The automatic search keeps
// every file name whole: newlines in a name are shown as '?' in its marker.
std::string buildLinuxCommand(const std::vector<std::string>& paths, int64_t tail, const std::string& token = "");
std::string autoLogsCommand(const std::string& logDir, int64_t tail, const std::string& token = "");
std::string listLogsCommand(const std::string& logDir);

// The command of a collection run: the automatic search or the fixed list.
std::string collectionCommand(const collectOpts& opts);

}  // namespace discover::errorlogs
