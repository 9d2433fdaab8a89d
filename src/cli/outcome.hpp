#pragma once
// What an action reports back. The exit status it leads to is decided only
// by ExitStatus (exit_policy.cpp).
#include <string>

#include "core/exit.hpp"

namespace cli {

using OutcomeKind = core::OutcomeKind;

struct Outcome {
  OutcomeKind kind = OutcomeKind::Ok;
  std::string message;   // not printed yet; empty when the command printed its own
  bool logLine = false;  // written as a standard-logger line rather than as is
};
using Result = Outcome;

inline Outcome Ok() { return {}; }
// The command has printed why it stopped.
inline Outcome Reported() { return {OutcomeKind::Reported, "", false}; }
inline Outcome AlreadyPresent() { return {OutcomeKind::AlreadyPresent, "", false}; }
// A failure logged as one standard-logger line.
inline Outcome Fail(std::string message) { return {OutcomeKind::Failure, std::move(message), true}; }
// A failure whose text goes to stderr as is; empty when the command printed
// it already (a report with failed rows).
inline Outcome Failed(std::string message = "") { return {OutcomeKind::Failure, std::move(message), false}; }
inline Outcome Usage(std::string message) { return {OutcomeKind::Usage, std::move(message), true}; }

// The one mapping from what a run reported to the process's exit status.
int ExitStatus(OutcomeKind kind, bool strict);

// Writes the outcome's message to stderr (the one path for it) and returns
// the exit status under the current KV_STRICT.
int Finish(const Outcome& outcome);

}  // namespace cli
