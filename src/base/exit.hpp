#pragma once
#include <string>

namespace base {

// What a run ended with. Only cli/exit_policy.cpp turns one into an exit
// status, so which failures exit 0 is read in one place.
enum class OutcomeKind {
  Ok,
  Reported,        // a failure the command has already printed
  NotFound,        // what the operator named is not on the appliance or in its list
  AlreadyPresent,  // what was asked for is there already
  Failure,
  Transport,       // the peer was not reached, or its answer not read or kept
  Usage,           // the command line was refused
};

// Thrown by every fatal path (fatal log line, transport failure) and caught
// only in main, so destructors run and temporary files are removed on the
// way out. main hands it to the exit policy, which writes `message` (when
// not empty) to stderr as is.
struct Exit {
  OutcomeKind kind;
  std::string message;
};

}  // namespace base
