#pragma once
// Local limits: open files and threads. A run sizes its concurrency to them
// instead of failing hosts for want of a descriptor or a thread.
#include <string>

namespace base {

// Raises the soft open-file limit to the hard limit (once, at start).
void RaiseFileLimit();

// How many workers fit the limits when each needs `filesPerWorker` open files
// and `threadsPerWorker` threads; `requested` when all fit.
int WorkersWithinLimits(int requested, int filesPerWorker, int threadsPerWorker);

// Empty when a few more files can be opened now; otherwise why not
// ("too many open files"), for a host that cannot start.
std::string LocalFileShortage(int needed);

}  // namespace base
