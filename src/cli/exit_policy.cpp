#include "cli/outcome.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/peer_text.hpp"

namespace cli {

int ExitStatus(OutcomeKind kind, bool strict) {
  switch (kind) {
    case OutcomeKind::Ok:
      return 0;
    case OutcomeKind::AlreadyPresent:
      // Asking again for what exists is no failure, strict or not.
      return 0;
    case OutcomeKind::Reported:
    case OutcomeKind::NotFound:
      // The product's rule: a failure the command printed (a refusal, a
      // missing value; every `return cli::Reported()`) or a name that is not
      // there exits 0. Scripts that must tell it apart set KV_STRICT=true.
      return strict ? 1 : 0;
    case OutcomeKind::Failure:
    case OutcomeKind::Usage:
      return 1;
    case OutcomeKind::Transport:
      return 2;
  }
  return 1;
}

namespace {

void write(const Outcome& outcome) {
  if (outcome.message.empty()) return;
  if (outcome.kind == OutcomeKind::NotFound && outcome.stream == Std::Out) {
    core::Out(outcome.message);
  } else if (outcome.kind == OutcomeKind::NotFound) {
    core::Err(outcome.message);
  } else if (outcome.logLine) {
    core::StdLog(outcome.message);
  } else {
    core::Err(core::VisibleText(outcome.message) + "\n");
  }
}

}  // namespace

Outcome SayNow(Outcome outcome) {
  write(outcome);
  outcome.message.clear();
  return outcome;
}

int Finish(const Outcome& outcome) {
  write(outcome);
  const bool strict = core::StrictExit();
  int status = ExitStatus(outcome.kind, strict);
  if (core::SessionRefused()) {
    core::Err(std::string(core::kSessionRefusedLine) + "\n");
    if (strict && status == 0) status = 1;
  }
  return status;
}

}  // namespace cli
