#pragma once
// Bounds on what a host may make us hold or wait for.
#include <chrono>
#include <cstddef>

namespace core {

// KV_HOST_OUTPUT_LIMIT_MIB (whole MiB, default 64): the most output read
// from one host over SSH or WinRM.
size_t HostOutputLimitBytes();

// KV_IDLE_TIMEOUT_SECONDS (whole seconds, default 600): an exchange with a
// host that has no time-out of its own ends after this long without a byte.
std::chrono::seconds IdleTimeout();

}  // namespace core
