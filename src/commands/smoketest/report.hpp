#pragma once
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "commands/smoketest/check_result.hpp"

namespace smoketest {

// An answer body fit for one detail line: trimmed, on one line, at most 160
// bytes (never splitting a character) followed by "…" when longer.
std::string snippet(const std::string& body);

std::string tableText(const std::vector<checkResult>& rows, int failed);
std::string jsonText(const std::vector<checkResult>& rows, int failed);
void printTable(const std::vector<checkResult>& rows, int failed);
void printJSON(const std::vector<checkResult>& rows, int failed);

// Prints the rows as the `output` flag asks; fails with exit status 1 and no
// message when any row failed.
cli::Result report(cli::Context& ctx, const std::vector<checkResult>& rows);

}  // namespace smoketest
