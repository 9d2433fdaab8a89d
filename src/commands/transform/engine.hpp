#pragma once
// Runs a local program directly with its argument list (no shell).
#include <string>
#include <vector>

namespace transform {

struct ProgramRun {
  std::string output;  // standard output; standard error is discarded
  bool started = false;
  int exitStatus = -1;  // 128 + signal when killed
  std::string error;    // why it could not start or be waited for
  bool ok() const { return started && exitStatus == 0; }
};

// `argv[0]` is looked up on PATH; the program runs in `dir` (the current
// directory when empty) with stdin from /dev/null.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& dir);

}  // namespace transform
