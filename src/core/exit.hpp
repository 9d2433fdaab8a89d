#pragma once
#include <string>

namespace core {

// Thrown by every fatal path (fatal log line, transport failure) and caught
// only in main, so destructors run and temporary files are removed on the
// way out. `message`, when not empty, is written to stderr by main.
struct Exit {
  int status;
  std::string message;
};

}  // namespace core
