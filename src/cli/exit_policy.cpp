#include "cli/outcome.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "base/peer_text.hpp"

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
    base::Out(outcome.message);
  } else if (outcome.kind == OutcomeKind::NotFound) {
    base::Err(outcome.message);
  } else if (outcome.logLine) {
    base::StdLog(outcome.message);
  } else {
    base::Err(base::VisibleText(outcome.message) + "\n");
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
  const bool strict = base::StrictExit();
  int status = ExitStatus(outcome.kind, strict);
  if (appliance_api::SessionRefused()) {
    base::Err(std::string(appliance_api::kSessionRefusedLine) + "\n");
    if (strict && status == 0) status = 1;
  }
  return status;
}

}  // namespace cli
