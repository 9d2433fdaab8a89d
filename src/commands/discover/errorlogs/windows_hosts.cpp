// The Windows collector and lister of the error-log run.
#include <chrono>

#include "commands/discover/errorlogs/marked_output.hpp"
#include "commands/discover/errorlogs/windows_collect.hpp"
#include "commands/discover/errorlogs/windows_diagnose.hpp"
#include "commands/discover/errorlogs/windows_scripts.hpp"
#include "commands/discover/errorlogs/windows_winrm.hpp"

namespace discover::errorlogs {
namespace {

// An empty option selects the default base, for the scripts and for the message alike.
std::string discoveryBase(const collectOpts& opts) {
  return opts.win.discoveryBase.empty() ? kDefaultDiscoveryBase : opts.win.discoveryBase;
}

// A failed run gets the KDC hint appended to its detail, which can cost one more TCP probe; the
// callers stop their clock afterwards, so that time is part of the duration.
void takeOutcome(hostResult& r, const psOutcome& o, const collectOpts& opts) {
  r.status = o.status;
  r.detail = o.detail;
  if (r.status != kStatusOK) r.detail += diagnoseKDC(o.detail, opts.win.kdcIP);
}

}  // namespace

hostResult collectWindowsHost(const target& t, const collectOpts& opts) {
  auto start = std::chrono::steady_clock::now();
  hostResult r;
  r.target = t;
  // Lines are selected as they arrive; the output is never held whole.
  markedOutputReader reader(opts.markerToken, opts.lastN, opts.dedupe, tailWindow(opts.tail));
  psOutcome o = winrmRunPS(windowsCollectScript(discoveryBase(opts), opts.tail, opts.markerToken), t, opts,
                           [&](std::string_view piece) { reader.Feed(piece); });
  takeOutcome(r, o, opts);
  if (r.status == kStatusOK) {
    reader.Finish(r);
    if (reader.SawNoFolder()) {
      r.rows.clear();
      r.logsSeen = 0;
      r.status = kStatusNoLogs;
      r.detail = "no .kv-dis-* folder under " + discoveryBase(opts);
    } else {
      if (r.logsSeen == 0 && r.rows.empty()) {
        r.status = kStatusNoLogs;
        r.detail = "no readable log files found";
      }
    }
  }
  r.duration = std::chrono::steady_clock::now() - start;
  return r;
}

hostResult listLogsWindowsHost(const target& t, const collectOpts& opts) {
  auto start = std::chrono::steady_clock::now();
  hostResult r;
  r.target = t;
  // No callback here, so the whole output comes back in the outcome and becomes the listing.
  psOutcome o = winrmRunPS(windowsListScript(discoveryBase(opts)), t, opts);
  r.listing = o.output;
  takeOutcome(r, o, opts);
  r.duration = std::chrono::steady_clock::now() - start;
  return r;
}

}  // namespace discover::errorlogs
