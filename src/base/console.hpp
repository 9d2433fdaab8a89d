#pragma once
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Raw writes; stderr is flushed at once so it interleaves sensibly with stdout.
void Out(std::string_view text);
void Err(std::string_view text);

// "YYYY/MM/DD HH:MM:SS " in local time, the prefix of every log line.
std::string LogTimestamp();

// One standard-logger line on stderr: timestamp, text, newline if missing.
void StdLog(std::string_view text);

// Texts joined by blanks, with '[' and ']' stripped from both ends.
std::string LogMessage(const std::vector<std::string>& texts);

bool InAutomation();
bool DebugEnabled();
// KV_STRICT: every failure a command reports exits non-zero.
bool StrictExit();

void PrintLog(const std::vector<std::string>& texts);
// PrintLog of one finished text whose outer brackets are its own, as in a
// host written "[::1]".
void PrintLogKeepingBrackets(const std::string& message);
void PrintDebugLog(const std::vector<std::string>& texts);
void PrintOutput(const std::vector<std::string>& texts);
// Writes the ERROR line and ends the process with status 1 (throws base::Exit).
[[noreturn]] void PrintErrorLog(const std::vector<std::string>& texts);

}  // namespace base
