/*
 * Prints text for the operator: the plan of a dry run, and the log files found on each host. The
 * plan builds the Linux command once with the same collectionCommand a real run uses, then
 * describes every target according to its OS type. The listing report gathers all hosts into one
 * string and prints it at the end. Text that comes from the appliance or the hosts passes through
 * VisibleText before it is printed here.
 */
#include "commands/discover/errorlogs/plan.hpp"

#include "commands/discover/errorlogs/remote_commands.hpp"
#include "commands/discover/errorlogs/windows_collect.hpp"
#include "base/console.hpp"
#include "base/format.hpp"
#include "base/peer_text.hpp"

namespace discover::errorlogs {

namespace {
const std::string kRule(66, '=');

std::string hostHeader(const target& t) {
  return kRule + "\n" + t.displayName() + "   (" + t.host + ")   [" + t.osType + "]\n" + kRule + "\n";
}
}  // namespace

void describeCollectPlan(const std::vector<target>& targets, const collectOpts& opts) {
  base::Out(
      "DRY RUN - no connections are made and nothing is transferred.\n"
      "Each Linux host is contacted once with a single READ-ONLY command:\n"
      "  - no files are written or modified on the target\n"
      "  - only `find`/`tail` (last N lines) of the discovery logs\n"
      "\n");
  // The run's marker token is not shown: it is of no use to the reader.
  collectOpts shown = opts;
  // Cleared on a copy, so the caller's options keep their token. The markers in the shown command
  // then read "===KVFILE:" without a suffix.
  shown.markerToken.clear();
  const std::string command = collectionCommand(shown);
  for (const auto& t : targets) {
    // Names, hosts and users are the appliance's.
    base::Out(base::VisibleText(hostHeader(t)));
    // The comparison is exact, so osType has to be lower-case already; "Linux" would fall through
    // to the unsupported branch.
    if (t.osType == "linux") {
      // The same precedence as in runOnHost: the override wins over the target's own user name.
      std::string user = opts.usernameOver.empty() ? t.username : opts.usernameOver;
      // Port 0 means the transport's default, shown as 22 for SSH.
      long long port = t.port == 0 ? 22 : t.port;
      std::optional<credential> cred = opts.authFor(t);
      // Only the label of the credential is shown, never its secret. The vault is named by its
      // name, or by its id when the name is empty.
      std::string credText =
          cred ? "vault " + base::Quote(t.vaultLabel()) + " -> " + cred->label : "(none - will be SKIPPED)";
      std::string s = "  transport : SSH  " + user + "@" + t.host + ":" + std::to_string(port) + "\n";
      s += "  credential: " + credText + "\n";
      s += "  remote command (read-only):\n";
      size_t pos = 0;
      while (true) {
        // The split is for display only: "a; b; c" becomes three lines and the separators are left
        // out. It also cuts inside the if/else of a single file, since those parts are joined by
        // "; " as well.
        size_t cut = command.find("; ", pos);
        s += "      " + command.substr(pos, cut == std::string::npos ? std::string::npos : cut - pos) + "\n";
        if (cut == std::string::npos) break;
        pos = cut + 2;
      }
      base::Out(base::VisibleText(s));
    } else if (t.osType == "windows") {
      if (opts.win.enabled) {
        describeWindowsPlan(t, opts);
      } else {
        base::Out("  SKIPPED   : Windows collection skipped (--skip-windows)\n");
      }
    } else {
      base::Out("  SKIPPED   : unsupported OS " + base::Quote(t.osType) + "\n");
    }
    base::Out("\n");
  }
}

void printListings(const std::vector<hostResult>& results, const std::string& logDir) {
  std::string s = "\nCandidate log files per host (Linux: " + logDir +
                  " + /opt/.kv-tools; Windows: newest .kv-dis-* folder):\n";
  for (const auto& r : results) {
    const target& t = r.target;
    s += "\n" + kRule + "\n" + t.displayName() + "   (" + t.host + ")   [" + t.osType + "]  -> " + r.status +
         "\n" + kRule + "\n";
    // A host that failed shows its detail in place of a listing, and the loop goes on with the
    // next host.
    if (r.status != kStatusOK) {
      s += "  " + r.detail + "\n";
      continue;
    }
    // Trailing line ends are stripped from a copy, as the results are const. Otherwise the loop
    // below would print an extra blank line for the last newline.
    std::string listing = r.listing;
    while (!listing.empty() && (listing.back() == '\n' || listing.back() == '\r')) listing.pop_back();
    if (listing.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
      s += "  (no candidate log files found)\n";
      continue;
    }
    // Windows hosts end their lines in CR LF; a stray CR would reach the operator's terminal or file.
    size_t pos = 0;
    // "a\r\nb" prints as two indented lines, "a" and "b". The last line has no newline after it,
    // which is what ends the loop.
    while (true) {
      size_t nl = listing.find('\n', pos);
      std::string line = listing.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
      while (!line.empty() && line.back() == '\r') line.pop_back();
      s += "  " + line + "\n";
      if (nl == std::string::npos) break;
      pos = nl + 1;
    }
  }
  s += "\n";
  base::Out(base::VisibleText(s));  // host listings and details are peer text
}

}  // namespace discover::errorlogs
