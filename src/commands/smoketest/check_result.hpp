#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace smoketest {

// One row of the smoke-test report.
struct checkResult {
  std::string step;
  std::string status;  // "PASS", "FAIL" or "WARN"
  std::string detail;
  std::chrono::nanoseconds latency{0};
  int64_t millis = 0;
};

using Clock = std::chrono::steady_clock;

// A row whose latency runs from `start` to now.
checkResult result(std::string step, std::string status, std::string detail, Clock::time_point start);

}  // namespace smoketest
