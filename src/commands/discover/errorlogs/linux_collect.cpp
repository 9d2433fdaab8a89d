/*
 * Runs one command over SSH on a Linux host and packs the outcome into a hostResult. Both entry
 * points go through runOnHost, which settles the user name, calls sshCollect and copies its status
 * and detail into the result. Collection streams the output into a markedOutputReader and takes
 * rows from it after a good run, while listing keeps the output whole as text. The duration is set
 * on failures too, since neither entry point returns early.
 */
#include "commands/discover/errorlogs/linux_collect.hpp"

#include <chrono>

#include "commands/discover/errorlogs/marked_output.hpp"
#include "commands/discover/errorlogs/remote_commands.hpp"

namespace discover::errorlogs {

// LocalResource shares its wording with the default case but gets "error", because a shortage on
// this side says nothing about whether the host can be reached.
classified classifySSHError(net::FailureKind kind, const std::string& error) {
  switch (kind) {
    case net::FailureKind::Authentication:
      return {kStatusError, "SSH auth failed: " + error};
    case net::FailureKind::Timeout:
      return {kStatusTimeout, "SSH operation timed out: " + error};
    case net::FailureKind::LocalResource:
      return {kStatusError, "SSH connection failed: " + error};
    default:
      return {kStatusUnreachable, "SSH connection failed: " + error};
  }
}

namespace {

// Runs the command on the host; fills status and detail, returns the output
// (nothing when `onOutput` takes it).
std::string runOnHost(hostResult& r, const credential& cred, const std::string& command, const collectOpts& opts,
                      const std::function<void(std::string_view)>& onOutput = nullptr) {
  std::string user = opts.usernameOver.empty() ? r.target.username : opts.usernameOver;
  // Without a user name no connection is tried; the caller sees the error status and empty output.
  if (user.empty()) {
    r.status = kStatusError;
    r.detail = "no username (set it in the inventory or pass --username)";
    return "";
  }
  sshOutcome o = sshCollect(cred, user, command, r.target, opts.workTimeout(), onOutput);
  r.status = o.status;
  r.detail = o.detail;
  return o.output;
}

}  // namespace

hostResult collectLinuxHost(const credential& cred, const target& t, const collectOpts& opts) {
  auto start = std::chrono::steady_clock::now();
  hostResult r;
  r.target = t;
  // Lines are selected as they arrive; the output is never held whole.
  markedOutputReader reader(opts.markerToken, opts.lastN, opts.dedupe, tailWindow(opts.tail));
  runOnHost(r, cred, collectionCommand(opts), opts, [&](std::string_view piece) { reader.Feed(piece); });
  // After a failed run the reader is dropped unread, so lines that arrived before the failure
  // never become rows.
  if (r.status == kStatusOK) {
    reader.Finish(r);
    // Missing-file markers do not raise logsSeen, so a host where every file was unreadable ends
    // here. A file read without any error line counts as seen and leaves the status "ok".
    if (r.logsSeen == 0 && r.rows.empty()) {
      r.status = kStatusNoLogs;
      r.detail = "no readable log files found";
    }
  }
  r.duration = std::chrono::steady_clock::now() - start;
  return r;
}

hostResult listLogsHost(const credential& cred, const target& t, const collectOpts& opts) {
  auto start = std::chrono::steady_clock::now();
  hostResult r;
  r.target = t;
  r.listing = runOnHost(r, cred, listLogsCommand(opts.logDir), opts);
  r.duration = std::chrono::steady_clock::now() - start;
  return r;
}

}  // namespace discover::errorlogs
