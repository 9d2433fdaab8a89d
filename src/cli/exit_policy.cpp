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
      // The product's rule: a failure the command printed (not found, a
      // refusal, a missing value; every `return cli::Reported()`) exits 0.
      // Scripts that must tell it apart set KV_STRICT=true.
      return strict ? 1 : 0;
    case OutcomeKind::Failure:
    case OutcomeKind::Usage:
      return 1;
    case OutcomeKind::Transport:
      return 2;
  }
  return 1;
}

int Finish(const Outcome& outcome) {
  if (!outcome.message.empty()) {
    if (outcome.logLine) {
      core::StdLog(outcome.message);
    } else {
      core::Err(core::VisibleText(outcome.message) + "\n");
    }
  }
  const bool strict = core::StrictExit();
  int status = ExitStatus(outcome.kind, strict);
  if (core::SessionRefused()) {
    core::Err(std::string(core::kSessionRefusedLine) + "\n");
    if (strict && status == 0) status = 1;
  }
  return status;
}

}  // namespace cli
