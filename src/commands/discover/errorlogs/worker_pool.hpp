#pragma once
// The run: a bounded pool of workers, one host each, each host under its
// own time-out, progress lines as hosts finish.
#include <functional>
#include <string>
#include <vector>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

// The per-OS work the dispatcher chooses from.
struct collectors {
  std::function<hostResult(const credential&, const target&, const collectOpts&)> linuxCollect, linuxList;
  std::function<hostResult(const target&, const collectOpts&)> windowsCollect, windowsList;
};
collectors defaultCollectors();

// Skips what cannot be attempted; otherwise runs the work on a thread of its
// own and gives up on it when the time-out comes first (it is left running).
hostResult collectOneHost(const target& t, const collectOpts& opts, const collectors& work = defaultCollectors());

void logCollectProgress(const hostResult& r);

// `requested` workers, or fewer when the open-file or thread limits allow fewer.
int workersWithinLimits(int requested);

// One result per target, in target order, once every worker has finished.
// A worker thread that cannot be started leaves the hosts to the others.
std::vector<hostResult> runCollection(const std::vector<target>& targets, int workers, const collectOpts& opts,
                                      const collectors& work = defaultCollectors());

}  // namespace discover::errorlogs
