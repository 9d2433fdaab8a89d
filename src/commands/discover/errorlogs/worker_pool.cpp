#include "commands/discover/errorlogs/worker_pool.hpp"

#include <atomic>
#include <future>
#include <system_error>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>

#include "commands/discover/errorlogs/linux_collect.hpp"
#include "commands/discover/errorlogs/windows_collect.hpp"
#include "base/abandoned_work.hpp"
#include "base/console.hpp"
#include "base/format.hpp"
#include "base/limits.hpp"
#include "base/table.hpp"
#include "base/peer_text.hpp"

namespace discover::errorlogs {

collectors defaultCollectors() { return {collectLinuxHost, listLogsHost, collectWindowsHost, listLogsWindowsHost}; }

namespace {

// Open files one host may hold at once: its connection, pipes and files of
// the libraries underneath.
constexpr int kFilesPerHost = 4;

hostResult resultOf(const target& t, const char* status, std::string detail) {
  hostResult r;
  r.target = t;
  r.status = status;
  r.detail = std::move(detail);
  return r;
}

}  // namespace

hostResult collectOneHost(const target& t, const collectOpts& opts, const collectors& work) {
  std::function<hostResult()> job;
  if (t.osType == "linux") {
    std::optional<credential> cred = opts.authFor(t);
    if (!cred) {
      return resultOf(t, kStatusSkipped,
                      "no credential for vault " + base::Quote(t.vaultLabel()) +
                          " (add it to --vault-creds or pass --password/--sshkey)");
    }
    auto fn = opts.listLogs ? work.linuxList : work.linuxCollect;
    job = [fn, c = *cred, t, opts] { return fn(c, t, opts); };
  } else if (t.osType == "windows") {
    if (!opts.win.enabled) return resultOf(t, kStatusSkipped, "Windows collection skipped (--skip-windows)");
    if (opts.win.password.empty() && opts.win.ccache.empty()) {
      return resultOf(t, kStatusSkipped, "no Windows password provided (left blank / not passed via --win-password)");
    }
    if (opts.win.krb5Config.empty()) {
      return resultOf(t, kStatusSkipped,
                      "no krb5.conf (auto-filled from the vault in --project mode, or pass --krb5-config)");
    }
    auto fn = opts.listLogs ? work.windowsList : work.windowsCollect;
    job = [fn, t, opts] { return fn(t, opts); };
  } else {
    return resultOf(t, kStatusSkipped, "unsupported OS " + base::Quote(t.osType));
  }

  // The job owns copies of everything it uses and the promise keeps the
  // mailbox alive, so an abandoned job may outlive this call and the run.
  // A host that cannot get the local resources it needs fails as such, not
  // as a host that could not be reached.
  // Hosts given up on may still hold descriptors for a while: wait a little
  // for them before failing this one.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);;) {
    std::string shortage = base::LocalFileShortage(kFilesPerHost);
    if (shortage.empty()) break;
    if (std::chrono::steady_clock::now() >= until) {
      return resultOf(t, kStatusError, "local resource: cannot open files: " + shortage);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::promise<hostResult> mailbox;
  std::future<hostResult> delivery = mailbox.get_future();
  const auto started = std::chrono::steady_clock::now();
  try {
    std::thread([job = std::move(job), mailbox = std::move(mailbox)]() mutable {
      try {
        mailbox.set_value(job());
      } catch (...) {
        mailbox.set_exception(std::current_exception());
      }
    }).detach();
  } catch (const std::system_error& e) {
    return resultOf(t, kStatusError, std::string("local resource: cannot start a thread: ") + e.what());
  }

  auto timeout = opts.perHostTimeout.count() > 0 ? opts.perHostTimeout : std::chrono::nanoseconds(0);
  auto pastTimeOut = [&] {
    return resultOf(t, kStatusTimeout, "operation exceeded " + base::FormatDuration(opts.perHostTimeout));
  };
  if (delivery.wait_for(timeout) == std::future_status::ready) {
    try {
      hostResult r = delivery.get();
      // The work's own copy of the per-host deadline may have fired just
      // before our timer: the host reads the same, whichever came first.
      if (r.status == kStatusTimeout && std::chrono::steady_clock::now() - started >= timeout) return pastTimeOut();
      return r;
    } catch (const std::exception& e) {
      return resultOf(t, kStatusError, e.what());
    } catch (...) {
      return resultOf(t, kStatusError, "collector failed");
    }
  }
  base::NoteAbandonedWork();
  return pastTimeOut();
}

void logCollectProgress(const hostResult& r) {
  std::string name = r.target.displayName();
  size_t width = base::DisplayWidth(name);
  if (width < 30) name += std::string(30 - width, ' ');
  std::string line = base::Sprintf("[%11s] ", r.status.c_str()) + name +
                     base::Sprintf(" errors=%-3zu logs=%lld (%.1fs)", r.rows.size(),
                                   static_cast<long long>(r.logsSeen),
                                   std::chrono::duration<double>(r.duration).count());
  if (!r.detail.empty()) line += " - " + r.detail;
  base::Err(base::VisibleText(line) + "\n");
}

int workersWithinLimits(int requested) {
  // Per host: its worker and the thread doing its work.
  return base::WorkersWithinLimits(requested, kFilesPerHost, 2);
}

std::vector<hostResult> runCollection(const std::vector<target>& targets, int workers, const collectOpts& opts,
                                      const collectors& work) {
  std::vector<hostResult> results(targets.size());
  std::atomic<size_t> next{0};
  std::mutex progress;
  auto worker = [&] {
    for (size_t i = next++; i < targets.size(); i = next++) {
      results[i] = collectOneHost(targets[i], opts, work);
      std::lock_guard<std::mutex> lock(progress);
      logCollectProgress(results[i]);
    }
  };
  std::vector<std::thread> running;
  for (int w = 0; w < (workers < 1 ? 1 : workers); ++w) {
    try {
      running.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer workers than asked; the ones running take every host
    }
  }
  if (running.empty()) worker();
  // Workers only wait for their own host's result or its timer, so this
  // never waits for abandoned work.
  for (auto& th : running) th.join();
  return results;
}

}  // namespace discover::errorlogs
