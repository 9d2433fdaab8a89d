#pragma once
#include <string>

namespace core {

bool StdinIsTerminal();

// One line from stdin with echo off (when stdin is a terminal); false on a
// read failure. The trailing newline is not included.
bool ReadLineNoEcho(std::string& line);

}  // namespace core
