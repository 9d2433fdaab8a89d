#include "commands/discover/offline/bulk.hpp"

#include <cerrno>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/discover/offline/local.hpp"
#include "base/console.hpp"
#include "base/csv.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"
#include "net/host_address.hpp"

namespace discover::offline {
namespace {

// Outcome of one host; reason is filled only when ok is false.
struct result {
  std::string host;
  std::string osType;
  bool ok = false;
  std::string reason;
};

// Resolves the running binary through /proc, so the child is the same program whatever the working
// directory or PATH. If the link cannot be read, the name the program was started with is used.
std::string selfExecutable() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminating zero, so the length has to come from its return value.
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return program_invocation_name;
}

// Runs this program again with the arguments and the secret in the
// environment only; returns an error text, empty when it ended with status 0.
std::string runChild(const std::vector<std::string>& args, const std::string& secret) {
  std::vector<std::string> argv = {selfExecutable()};
  argv.insert(argv.end(), args.begin(), args.end());
  base::ProcessSpec launch(std::move(argv));
  launch.Env("KV_OFFLINE_SECRET", secret).Out(base::Stream::Inherit).Err(base::Stream::Inherit);
  return base::RunProcess(launch).error;
}

}  // namespace

std::string offlineHost::node() const {
  if (osType == "windows" || port.empty() || net::HasOwnPort(host)) return host;
  return net::ShownAddress(host, port);
}

std::string offlineHost::secretRaw(std::string& out) const {
  struct stat st {};
  if (stat(secret.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
    base::FileRead r = base::ReadWholeFile(secret);
    if (!r.error.empty()) return "could not read key file " + secret + ": " + r.error;
    out = std::move(r.content);
    return "";
  }
  out = secret;
  return "";
}

std::string parseOfflineInventory(const std::string& path, std::vector<offlineHost>& hosts) {
  base::FileRead file = base::ReadWholeFile(path);
  if (!file.error.empty()) return file.error;
  std::istringstream in(file.content);
  base::CsvReader reader(in);
  reader.fieldsPerRecord = -1;
  reader.trimLeadingSpace = true;
  std::vector<std::string> f;
  int line = 0;
  while (reader.Next(f)) {
    ++line;
    const std::string first = base::TrimSpace(f[0]);
    if (first.empty() || first[0] == '#' || base::Lower(first) == "ostype") continue;
    if (f.size() < 4) return base::Sprintf("inventory line %d: expected at least osType,host,username,secret", line);
    offlineHost h;
    h.osType = base::Lower(first);
    if (h.osType != "linux" && h.osType != "windows") {
      return base::Sprintf("inventory line %d: osType must be 'linux' or 'windows', got %s", line,
                           base::Quote(f[0]).c_str());
    }
    h.host = base::TrimSpace(f[1]);
    h.username = base::TrimSpace(f[2]);
    h.secret = base::TrimSpace(f[3]);
    if (f.size() > 4) h.port = base::TrimSpace(f[4]);
    if (h.host.empty() || h.username.empty() || h.secret.empty()) {
      return base::Sprintf("inventory line %d: host, username and secret are required", line);
    }
    hosts.push_back(std::move(h));
  }
  if (!reader.Error().empty()) return "inventory parse error: " + reader.Error();
  return "";
}

cli::Result discoverLocalBulk(cli::Context& ctx, const std::string& inventoryPath) {
  std::vector<offlineHost> hosts;
  if (std::string e = parseOfflineInventory(inventoryPath, hosts); !e.empty()) return cli::Fail(e);
  if (hosts.empty()) return cli::Fail("no hosts found in inventory " + inventoryPath);
  const int total = static_cast<int>(hosts.size());
  base::PrintLog({"************* Korvel - Bulk offline discovery for " + std::to_string(total) +
                  " host(s) *************"});
  const std::string folder = resolveOutDir(ctx.String("out-dir"));
  if (ctx.Bool("clean")) cleanOldResults(folder);
  base::PrintLog({"Results will be stored in: " + folder});

  std::vector<result> results;
  int number = 0;
  for (const auto& h : hosts) {
    ++number;
    base::PrintLog({base::Sprintf("Host %d of %d: offline discovery on %s (%s)", number, total, h.host.c_str(),
                                  h.osType.c_str())});
    std::string secret;
    // A host written "[::1]" keeps its brackets; the rest is trimmed as ever.
    if (std::string e = h.secretRaw(secret); !e.empty()) {
      base::PrintLogKeepingBrackets(h.host + base::LogMessage({" - skipped: " + e}));
      results.push_back({h.host, h.osType, false, e});
      continue;
    }
    std::string e = runChild({"discover", "local", "--osType", h.osType, "--node", h.node(), "--userName", h.username,
                              "--project", ctx.String("project"), "--out-dir", folder},
                             secret);
    if (!e.empty()) {
      base::PrintLogKeepingBrackets(h.host + base::LogMessage({" - FAILED: " + e}));
      results.push_back({h.host, h.osType, false, e});
    } else {
      results.push_back({h.host, h.osType, true, ""});
    }
  }

  base::PrintLog({"======== Bulk offline discovery summary ========"});
  int failed = 0;
  for (const auto& r : results) {
    if (r.ok) {
      base::PrintLog({"  OK    " + r.host + " (" + r.osType + ")"});
    } else {
      ++failed;
      base::PrintLog({"  FAIL  " + r.host + " (" + r.osType + ") - " + r.reason});
    }
  }
  base::PrintLog({base::Sprintf("Done: %d succeeded, %d failed, %d total", total - failed, failed, total)});
  if (failed > 0) return cli::Fail(base::Sprintf("%d of %d host(s) failed", failed, total));
  return cli::Ok();
}

}  // namespace discover::offline
