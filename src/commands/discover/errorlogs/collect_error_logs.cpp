#include "commands/discover/errorlogs/collect_error_logs.hpp"

#include <optional>

#include <chrono>
#include <functional>
#include <string_view>

#include "commands/discover/errorlogs/credentials.hpp"
#include "commands/discover/errorlogs/inventory_csv.hpp"
#include "commands/discover/errorlogs/marked_output.hpp"
#include "commands/discover/errorlogs/plan.hpp"
#include "commands/discover/errorlogs/project_hosts.hpp"
#include "commands/discover/errorlogs/report.hpp"
#include "commands/discover/errorlogs/text.hpp"
#include "commands/discover/errorlogs/windows_collect.hpp"
#include "commands/discover/errorlogs/worker_pool.hpp"
#include "base/console.hpp"
#include "base/exit.hpp"
#include "base/format.hpp"
#include "base/peer_text.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {

const char* const kCollectUsage = "collect discovery-log errors from a project's hosts into a CSV";

const char* const kCollectDescription =
    "Pulls the host inventory for a project from the appliance, connects to each host (SSH for Linux, "
    "WinRM+Kerberos for Windows), tails the discovery logs read-only, and writes the last few "
    "ERROR/FAILED/FATAL/EXCEPTION lines to a CSV.\n"
    "\n"
    "   Simplest form:  kvctl discover get error-logs --project <name>   (prompts for the passwords)\n"
    "   Inventory source: --project <name> (from the appliance) OR --inventory <csv>.\n"
    "   Both OSes are handled automatically; the command prompts for the Linux SSH password and\n"
    "   (if the project has Windows hosts) the Windows domain password - leave a prompt blank to\n"
    "   skip that OS, or use --skip-windows. The appliance does not release vault secrets, so the\n"
    "   passwords are supplied here; realm/user/krb5.conf for Windows auto-fill from the vault.";

std::vector<cli::Flag> collectErrorLogsFlags() {
  using cli::Flag;
  return {
      Flag::Text("project", "Project (wave) name to pull the host inventory from the appliance")
          .Aliases({"projectName", "p"}),
      Flag::Text("inventory", "Inventory CSV (columns: os,host,vaultname[,port,username]). Alternative to --project")
          .Aliases({"i"}),
      Flag::Bool("all-hosts",
                 "Scan every host in the project, not just the ones whose discovery failed (--project mode)"),
      Flag::Text("vault-creds", "File mapping vault -> secret (each line: <vaultname> = <password or /path/to/key>)")
          .Aliases({"c"}),
      Flag::Text("output", "Output CSV path (default kv_error_report_<timestamp>.csv)")
          .Aliases({"o"})
          .Hint(cli::ValueHint::File),
      Flag::Text("sshkey", "Fallback SSH private key path for hosts whose vault has no creds entry")
          .Aliases({"k"})
          .Env({"LINUX_SSH_KEY"}),
      Flag::Text("password", "Fallback SSH password for hosts whose vault has no creds entry (else prompted)")
          .Env({"LINUX_SSH_PASSWORD"}),
      Flag::Text("username", "Override the SSH username (default: per-host username from inventory)")
          .Aliases({"u"})
          .Env({"LINUX_SSH_USER"}),
      Flag::Text("logs", "Comma-separated remote log file paths (default: the two KV discovery logs)").Aliases({"l"}),
      Flag::Bool("auto-logs",
                 "Collect every *.log/*.error found under --log-dir (adapts per host) instead of the fixed file list"),
      Flag::Int("workers", "Number of hosts to process concurrently", 5).Aliases({"w"}),
      Flag::Int("timeout", "Per-host timeout in seconds", 600).Aliases({"t"}),
      Flag::Bool("skip-windows",
                 "Do not collect from Windows hosts (Windows is collected by default when the project has any)"),
      Flag::Text("win-password",
                 "Windows domain password (Kerberos AS-REQ). The vault never releases it, so supply it here")
          .Env({"WIN_PASSWORD"}),
      Flag::Text("win-user", "Windows/Kerberos username (default: from the kerberos vault in --project mode)")
          .Env({"WIN_USER"}),
      Flag::Text("win-realm", "Kerberos realm, e.g. CORP.EXAMPLE.COM (default: from the kerberos vault in --project mode)")
          .Env({"WIN_REALM"}),
      Flag::Text("krb5-config", "Path to krb5.conf (default: written from the kerberos vault in --project mode)")
          .Env({"KRB5_CONFIG"}),
      Flag::Text("krb-ccache", "Optional Kerberos credential cache (use instead of --win-password)").Env({"KRB5CCNAME"}),
      Flag::Text("win-discovery-base", "Windows dir holding the .kv-dis-* discovery folders", "C:\\Users\\Administrator")
          .Env({"WIN_DISCOVERY_BASE"}),
      Flag::Int("winrm-port", "WinRM port for Windows hosts", 5986),
      Flag::Text("winrm-scheme", "WinRM scheme (http or https)", "https"),
      Flag::Int("tail", "Trailing lines to read from each log", 100),
      Flag::Int("errors", "Trailing matching error lines to keep per file (distinct, when deduping)", 4),
      Flag::Bool("no-dedupe", "Do not collapse identical repeated error lines; keep every matching line"),
      Flag::Bool("list-logs",
                 "List candidate log files that exist on each host (read-only) instead of collecting; use to verify "
                 "paths"),
      Flag::Text("log-dir", "Base dir searched by --list-logs", "/opt/.kv-tools/logs")
          .Hint(cli::ValueHint::None),  // a folder on the remote hosts
      Flag::Bool("dry-run", "Print the hosts and the exact read-only command, then exit (no connections)"),
  };
}

namespace {

std::vector<std::string> splitLogs(const std::string& text) {
  std::vector<std::string> out;
  for (const auto& piece : base::Split(text, ',')) {
    if (std::string t = base::TrimSpace(piece); !t.empty()) out.push_back(std::move(t));
  }
  return out;
}

// Runs the clean-up of the Windows auto-fill on every way out of the command.
struct cleanupGuard {
  // Empty until the auto-fill hands over its clean-up, hence the test in the destructor: calling
  // an empty std::function throws.
  std::function<void()> fn;
  ~cleanupGuard() {
    if (fn) fn();
  }
};

}  // namespace

cli::Result collectErrorLogs(cli::Context& ctx) {
  collectOpts opts;
  opts.logFiles = kDefaultLogFiles;
  if (!ctx.String("logs").empty()) opts.logFiles = splitLogs(ctx.String("logs"));
  opts.tail = ctx.Int("tail");
  opts.lastN = ctx.Int("errors");
  opts.perHostTimeout = std::chrono::seconds(ctx.Int("timeout"));
  opts.markerToken = newMarkerToken();
  opts.dedupe = !ctx.Bool("no-dedupe");
  opts.listLogs = ctx.Bool("list-logs");
  opts.autoLogs = ctx.Bool("auto-logs");
  opts.logDir = ctx.String("log-dir");
  opts.usernameOver = ctx.String("username");

  std::vector<target> targets;
  if (!ctx.String("inventory").empty()) {
    inventoryRead inv = readInventoryCSV(ctx.String("inventory"));
    if (!inv.error.empty()) {
      base::Out("[error] " + inv.error + "\n");
      return cli::Reported();
    }
    targets = std::move(inv.targets);
  } else if (ctx.String("project").empty()) {
    base::Out(
        "Provide an inventory: --project <name> or --inventory <csv>.\n"
        "Usage: kvctl discover get error-logs --project <name>\n");
    return cli::Reported();
  } else {
    auto fromProject = targetsFromProject(ctx.String("project"), ctx.Bool("all-hosts"));
    if (!fromProject) return cli::Reported();
    targets = std::move(*fromProject);
  }

  int linuxCount = 0, windowsCount = 0;
  for (const auto& t : targets) {
    if (t.osType == "linux") ++linuxCount;
    if (t.osType == "windows") ++windowsCount;
  }
  if (targets.empty()) {
    base::Out("No hosts found in the inventory.\n");
    return cli::Reported();
  }

  if (!ctx.String("vault-creds").empty()) {
    vaultCredsRead creds = readVaultCreds(ctx.String("vault-creds"));
    if (!creds.error.empty()) {
      base::Out("[error] " + creds.error + "\n");
      return cli::Reported();
    }
    opts.credByVault = std::move(creds.creds);
  }
  globalCredRead global = buildGlobalCred(ctx.String("sshkey"), ctx.String("password"));
  if (!global.error.empty()) {
    base::Out("[error] " + global.error + "\n");
    return cli::Reported();
  }
  opts.globalCred = std::move(global.cred);

  opts.win.enabled = windowsCount > 0 && !ctx.Bool("skip-windows");
  opts.win.user = ctx.String("win-user");
  opts.win.password = ctx.String("win-password");
  opts.win.realm = ctx.String("win-realm");
  opts.win.krb5Config = ctx.String("krb5-config");
  opts.win.ccache = ctx.String("krb-ccache");
  opts.win.discoveryBase = ctx.String("win-discovery-base");
  opts.win.port = ctx.Int("winrm-port");
  opts.win.scheme = ctx.String("winrm-scheme");

  cleanupGuard cleanup;
  if (opts.win.enabled) {
    windowsAutofill fill = autofillWindowsConfig(opts, targets);
    cleanup.fn = std::move(fill.cleanup);
    if (!fill.error.empty()) {
      base::Out(
          base::VisibleText("[warn] could not auto-fill Windows kerberos config from vault: " + fill.error + "\n"));
    }
  }

  if (ctx.Bool("dry-run")) {
    describeCollectPlan(targets, opts);
    return cli::Ok();
  }

  promptForMissingPasswords(opts, linuxCount, windowsCount);
  if (opts.credByVault.empty() && !opts.globalCred && !opts.win.enabled) {
    base::Out(
        "[error] no credentials supplied. Pass --vault-creds <file> and/or --password / --sshkey for Linux "
        "hosts, and --win-password for Windows hosts.\n");
    return cli::Reported();
  }

  // The report's file is opened before the first host: hosts that overran
  // their time-out may hold descriptors until the end of the run.
  std::string path = ctx.String("output");
  if (path.empty()) path = defaultReportPath();
  std::optional<base::AtomicFile> report;
  if (!opts.listLogs) report.emplace(path, 0666);
  if (report && !report->Error().empty()) {
    // Known before any host is contacted: no run whose results would be lost.
    base::Out("[error] failed to write CSV: " + report->Error() + "\n");
    throw base::Exit{base::OutcomeKind::Failure, ""};
  }

  int64_t workers = ctx.Int("workers");
  if (workers < 1) workers = 1;
  if (workers > static_cast<int64_t>(targets.size())) workers = static_cast<int64_t>(targets.size());
  if (int fit = workersWithinLimits(static_cast<int>(std::min<int64_t>(workers, 1 << 20))); fit < workers) {
    base::Err(base::Sprintf("[info] --workers lowered from %lld to %d: the open-file and thread limits of this "
                            "process allow no more hosts at a time\n",
                            static_cast<long long>(workers), fit));
    workers = fit;
  }
  base::Err(base::Sprintf("Processing %zu host(s) (%d Linux, %d Windows), %lld at a time, ", targets.size(),
                          linuxCount, windowsCount, static_cast<long long>(workers)) +
            base::FormatDuration(opts.perHostTimeout) + " timeout each...\n\n");

  std::vector<hostResult> results = runCollection(targets, static_cast<int>(workers), opts);

  if (opts.listLogs) {
    printListings(results, opts.logDir);
    return cli::Ok();
  }

  csvWritten written = writeErrorCSV(*report, results);
  if (!written.error.empty()) {
    base::Out("[error] failed to write CSV: " + written.error + "\n");
    // The hosts' results are lost with it: that is no success.
    throw base::Exit{base::OutcomeKind::Failure, ""};
  }
  printCollectSummary(results, path, written.rows);
  // The report is complete; a host that could not be read is still a
  // failure of the run for a script (KV_STRICT), not a skipped one.
  for (const auto& r : results) {
    if (r.status == kStatusError || r.status == kStatusTimeout || r.status == kStatusUnreachable) return cli::Reported();
  }
  return cli::Ok();
}

extern const cli::CommandSpec kGetErrorLogs{
    .name = "error-logs",
    .usage = kCollectUsage,
    .description = kCollectDescription,
    .flags = collectErrorLogsFlags(),
    .action = collectErrorLogs,
};

}  // namespace discover::errorlogs
