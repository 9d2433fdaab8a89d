/*
 * Writes program output to stdout and log lines to stderr. Log text goes through VisibleText, and
 * one mutex keeps whole lines from mixing between threads. Environment switches, read afresh at
 * each call, decide which kinds of message appear.
 */
#include "base/console.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/exit.hpp"
#include "base/peer_text.hpp"
#include "base/time_format.hpp"

namespace base {
namespace {
std::mutex& logMutex() {
  static std::mutex m;
  return m;
}

// The match is exact: "1" or "TRUE" counts as false.
bool envIsTrue(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && std::string_view(v) == "true";
}

void logLine(std::string_view tag, const std::string& message) {
  std::string line = LogTimestamp();
  line += tag;
  line += VisibleText(message);  // messages carry peer text: no escape may act
  if (line.empty() || line.back() != '\n') line += '\n';
  // Err takes no lock itself; if it took this non-recursive mutex, the call below would deadlock.
  std::lock_guard<std::mutex> lock(logMutex());
  Err(line);
}
}  // namespace

void Out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void Err(std::string_view text) {
  // Pushes out buffered stdout first, so earlier output isn't overtaken by this text.
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string LogTimestamp() { return FormatLocalNow("%Y/%m/%d %H:%M:%S "); }

void StdLog(std::string_view text) {
  std::string line = LogTimestamp();
  line += VisibleText(text);
  if (line.back() != '\n') line += '\n';
  std::lock_guard<std::mutex> lock(logMutex());
  Err(line);
}

std::string LogMessage(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) joined += ' ';
    joined += texts[i];
  }
  size_t b = 0, e = joined.size();
  while (b < e && (joined[b] == '[' || joined[b] == ']')) ++b;
  while (e > b && (joined[e - 1] == '[' || joined[e - 1] == ']')) --e;
  return joined.substr(b, e - b);
}

bool InAutomation() { return envIsTrue("KV_IN_AUTOMATION"); }
bool DebugEnabled() { return envIsTrue("KV_DEBUG"); }
bool StrictExit() { return envIsTrue("KV_STRICT"); }

void PrintLog(const std::vector<std::string>& texts) {
  if (!InAutomation()) logLine("INFO: ", LogMessage(texts));
}

void PrintLogKeepingBrackets(const std::string& message) {
  if (!InAutomation()) logLine("INFO: ", message);
}

void PrintDebugLog(const std::vector<std::string>& texts) {
  if (!InAutomation() && DebugEnabled()) logLine("DEBUG: ", LogMessage(texts));
}

// The reverse of PrintLog: silent outside automation. No newline is added.
void PrintOutput(const std::vector<std::string>& texts) {
  if (!InAutomation()) return;
  std::lock_guard<std::mutex> lock(logMutex());
  Out("OUTPUT: " + VisibleText(LogMessage(texts)));
}

// Not silenced by automation. The Exit message is empty because the line has already been written.
void PrintErrorLog(const std::vector<std::string>& texts) {
  logLine("ERROR: ", LogMessage(texts));
  throw Exit{OutcomeKind::Failure, ""};
}

}  // namespace base
