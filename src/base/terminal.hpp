#pragma once
#include <cstdio>
#include <string>

namespace base {

bool StdinIsTerminal();

// Writes `prompt` to `promptTo` (stdout by default) and reads one line from stdin with echo off
// (when stdin is a terminal); false on a read failure. Echo goes off before
// the prompt shows, so nothing typed ahead is echoed or lost.
bool ReadLineNoEcho(const std::string& prompt, std::string& line, std::FILE* promptTo = stdout);

}  // namespace base
