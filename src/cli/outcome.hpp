#pragma once
// What an action reports back. The exit status it leads to is decided only
// by ExitStatus (exit_policy.cpp).
#include <string>

#include "base/exit.hpp"

namespace cli {

using OutcomeKind = base::OutcomeKind;

// Where a NotFound message goes; every other message goes to stderr.
enum class Std { Out, Err };

struct Outcome {
  OutcomeKind kind = OutcomeKind::Ok;
  std::string message;   // not printed yet; empty when the command printed its own
  bool logLine = false;  // written as a standard-logger line rather than as is
  Std stream = Std::Err;
};
using Result = Outcome;

inline Outcome Ok() { return {}; }
// The command has printed why it stopped.
inline Outcome Reported() { return {OutcomeKind::Reported, "", false}; }
// What the operator named is not there. Each command words its message
// (newline included) and picks its stream; Finish writes it byte for byte,
// so text from a peer in it is made visible by the command.
inline Outcome NotFound(std::string message, Std stream) {
  return {OutcomeKind::NotFound, std::move(message), false, stream};
}
inline Outcome AlreadyPresent() { return {OutcomeKind::AlreadyPresent, "", false}; }
// A failure logged as one standard-logger line.
inline Outcome Fail(std::string message) { return {OutcomeKind::Failure, std::move(message), true}; }
// A failure whose text goes to stderr as is; empty when the command printed
// it already (a report with failed rows).
inline Outcome Failed(std::string message = "") { return {OutcomeKind::Failure, std::move(message), false}; }
inline Outcome Usage(std::string message) { return {OutcomeKind::Usage, std::move(message), true}; }

// The one mapping from what a run reported to the process's exit status.
int ExitStatus(OutcomeKind kind, bool strict);

// Writes the outcome's message (the one path for it) and returns the exit
// status under the current KV_STRICT.
int Finish(const Outcome& outcome);

// Writes the message now, as Finish would, for a command that prints more
// after it; returns the outcome with nothing left to write.
Outcome SayNow(Outcome outcome);

}  // namespace cli
