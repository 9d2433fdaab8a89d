/*
 * Writes the collected rows as a CSV report and prints the closing summary. Records are gathered
 * in memory, flushed to an AtomicFile in chunks and committed only after everything was written
 * without error. A host without rows still gets one line that explains why, so every host appears
 * in a complete report. The summary counts from the same results and takes the number of CSV rows
 * from its caller.
 */
#include "commands/discover/errorlogs/report.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "base/console.hpp"
#include "base/csv.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "base/peer_text.hpp"

namespace discover::errorlogs {

namespace {

// "no-logs" counts as reachable because the host answered; it just had nothing to read.
bool reachable(const std::string& status) { return status == kStatusOK || status == kStatusNoLogs; }

// The detail wins when there is one. Without it, a reachable host is reported as having no
// matching lines, and any other by its bare status.
std::string noteFor(const hostResult& r) {
  if (!r.detail.empty()) return r.detail;
  if (reachable(r.status)) return "no matching error lines";
  return r.status;
}

}  // namespace

csvWritten writeErrorCSV(const std::string& path, const std::vector<hostResult>& results) {
  base::AtomicFile f(path, 0666);
  return writeErrorCSV(f, results);
}

csvWritten writeErrorCSV(base::AtomicFile& f, const std::vector<hostResult>& results) {
  // If the file could not be opened, its error is returned before any record is built.
  if (!f.Error().empty()) return {0, f.Error()};
  csvWritten out;
  // Buffered so that a large report is not one write per row.
  std::string pending;
  auto flush = [&] {
    bool ok = f.Write(pending);
    // Cleared even after a failed write. The failure is not retried, since put and the final step
    // record the file's error and stop.
    pending.clear();
    return ok;
  };
  auto put = [&](const std::vector<std::string>& fields) {
    pending += base::CsvRecord(fields);
    // Records collect until 64 KiB are pending, so a write error may surface many rows after the
    // one that caused the flush. A false result ends both loops below.
    if (pending.size() >= 65536 && !flush()) {
      out.error = f.Error();
      return false;
    }
    return true;
  };
  if (put({"Hostname", "IP", "OS", "Log file", "Timestamp", "Error line", "Count"})) {
    for (const auto& r : results) {
      const target& t = r.target;
      // The placeholder puts the status in the log file column, such as "(timeout)", and the note
      // in the error line column. It counts as a row: hosts with 2, 0 and 5 rows give 2 + 1 + 5 =
      // 8, the header not included.
      if (r.rows.empty()) {
        if (!put({t.displayName(), t.host, t.osType, "(" + r.status + ")", "", noteFor(r), ""})) break;
        ++out.rows;
        continue;
      }
      bool ok = true;
      for (const auto& row : r.rows) {
        if (!(ok = put({t.displayName(), t.host, t.osType, row.logFile(), std::string(row.timestamp()), row.errorLine,
                        std::to_string(row.count)}))) {
          break;
        }
        ++out.rows;
      }
      if (!ok) break;
    }
  }
  // The last partial chunk has to be flushed before Commit, and Commit runs only if no step before
  // it failed.
  if (out.error.empty() && !flush()) out.error = f.Error();
  if (out.error.empty()) out.error = f.Commit();
  // Rows counted before a failure are not reported, as the report was not committed.
  if (!out.error.empty()) out.rows = 0;
  return out;
}

std::vector<std::string> sortedKeys(const std::map<std::string, int64_t>& counts) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : counts) keys.push_back(k);  // std::map orders by bytes already
  return keys;
}

void printCollectSummary(const std::vector<hostResult>& results, const std::string& path, int64_t rowsWritten) {
  const std::string rule(62, '=');
  std::map<std::string, int64_t> byStatus;
  int64_t ok = 0, errorLines = 0;
  for (const auto& r : results) {
    byStatus[r.status]++;
    if (reachable(r.status)) ++ok;
    // Counts rows, so a deduplicated group adds 1 whatever its count. Placeholder lines are not
    // included, so this can be lower than the CSV rows: 7 against 8 for hosts with 2, 0 and 5
    // rows.
    errorLines += static_cast<int64_t>(r.rows.size());
  }
  std::string s = "\n" + rule + "\nSUMMARY\n" + rule + "\n";
  s += base::Sprintf("  Hosts processed      : %zu\n", results.size());
  s += base::Sprintf("  Reachable            : %lld\n", static_cast<long long>(ok));
  // With 5 hosts, of which 3 are "ok", 1 is "no-logs" and 1 is "timeout", this prints 5 - 4 = 1.
  s += base::Sprintf("  Problem/skipped      : %lld\n", static_cast<long long>(results.size()) - ok);
  s += "  Status breakdown     :\n";
  for (const auto& k : sortedKeys(byStatus)) {
    s += base::Sprintf("      %-12s: %lld\n", k.c_str(), static_cast<long long>(byStatus[k]));
  }
  s += base::Sprintf("  Total error lines    : %lld\n", static_cast<long long>(errorLines));
  s += base::Sprintf("  CSV rows written     : %lld\n", static_cast<long long>(rowsWritten));
  s += "  Output CSV           : " + path + "\n";
  // The section is left out when every host was reachable, so no empty heading is printed.
  if (static_cast<int64_t>(results.size()) > ok) {
    s += "\n  Hosts needing attention:\n";
    for (const auto& r : results) {
      if (!reachable(r.status)) s += "      - " + r.target.displayName() + ": " + r.status + " - " + r.detail + "\n";
    }
  }
  s += rule + "\n";
  base::Out(base::VisibleText(s));  // details carry peer text
}

// The stamp is local time to the second, 8 + 1 + 6 = 15 characters, which fits the buffer. Two
// calls within one second give the same name.
std::string defaultReportPath() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
  return std::string("kv_error_report_") + buf + ".csv";
}

}  // namespace discover::errorlogs
