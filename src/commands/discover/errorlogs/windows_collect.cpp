// Stand-in until the WinRM collector lands: every Windows host ends as an
// error that says so, and nothing is filled from the vault.
#include "commands/discover/errorlogs/windows_collect.hpp"

#include "core/console.hpp"

namespace discover::errorlogs {

namespace {
const char* const kUnavailable = "Windows collection is not available in this build";
}

hostResult collectWindowsHost(const target& t, const collectOpts&) {
  hostResult r;
  r.target = t;
  r.status = kStatusError;
  r.detail = kUnavailable;
  return r;
}

hostResult listLogsWindowsHost(const target& t, const collectOpts& opts) { return collectWindowsHost(t, opts); }

void describeWindowsPlan(const target&, const collectOpts&) {
  core::Out(std::string("  SKIPPED   : ") + kUnavailable + "\n");
}

windowsAutofill autofillWindowsConfig(collectOpts&, const std::vector<target>&) { return {[] {}, ""}; }

}  // namespace discover::errorlogs
