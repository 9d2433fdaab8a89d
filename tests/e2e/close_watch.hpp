#pragma once
// Counts close() calls in this test process that found no open descriptor:
// a descriptor closed twice. In a multi-threaded program the second close
// would have closed someone else's new descriptor of the same number.
namespace e2e {

long FailedCloses();

}  // namespace e2e
