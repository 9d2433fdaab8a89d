#pragma once
// Bounds on what a host or the appliance may make us hold or wait for.
#include <chrono>
#include <cstddef>

namespace base {

// KV_HOST_OUTPUT_LIMIT_MIB (whole MiB, default 64): the most output read
// from one host over SSH or WinRM.
size_t HostOutputLimitBytes();

// KV_ANSWER_LIMIT_MIB (whole MiB, default 512): the most of one appliance
// answer held in memory (answers saved to a file are not bounded by it).
size_t AnswerLimitBytes();

// KV_IDLE_TIMEOUT_SECONDS (whole seconds, default 600): an exchange with a
// host that has no time-out of its own ends after this long without a byte.
std::chrono::seconds IdleTimeout();

}  // namespace base
