#pragma once
#include "base/files.hpp"
// The error report CSV and the run summary.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

struct csvWritten {
  int64_t rows = 0;   // records after the header
  std::string error;  // empty on success
};
csvWritten writeErrorCSV(const std::string& path, const std::vector<hostResult>& results);
// Into a file opened before the run, so that the report never lacks a descriptor.
csvWritten writeErrorCSV(base::AtomicFile& file, const std::vector<hostResult>& results);

void printCollectSummary(const std::vector<hostResult>& results, const std::string& path, int64_t rowsWritten);

std::vector<std::string> sortedKeys(const std::map<std::string, int64_t>& counts);

// "kv_error_report_YYYYMMDD_HHMMSS.csv" for the local time now.
std::string defaultReportPath();

}  // namespace discover::errorlogs
