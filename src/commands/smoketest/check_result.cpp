/*
 * Builds one report row and stamps it with the time since `start`; milliseconds are truncated, so
 * 1.9 ms is stored as 1.
 */
#include "commands/smoketest/check_result.hpp"

namespace smoketest {

checkResult result(std::string step, std::string status, std::string detail, Clock::time_point start) {
  checkResult r{std::move(step), std::move(status), std::move(detail)};
  r.latency = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
  r.millis = std::chrono::duration_cast<std::chrono::milliseconds>(r.latency).count();
  return r;
}

}  // namespace smoketest
