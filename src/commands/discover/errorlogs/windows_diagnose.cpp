#include "commands/discover/errorlogs/windows_diagnose.hpp"

#include "commands/discover/errorlogs/records.hpp"
#include "commands/discover/errorlogs/text.hpp"
#include "base/format.hpp"
#include "net/tcp_probe.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {

const char* classifyWinRMError(net::FailureKind kind) {
  if (kind == net::FailureKind::Timeout) return kStatusTimeout;
  if (kind == net::FailureKind::Unreachable) return kStatusUnreachable;
  return kStatusError;
}

std::string kdcProbeAddress(const std::string& address) {
  return (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":88";
}

std::string diagnoseKDC(const std::string& detail, const std::string& address, std::chrono::milliseconds timeout) {
  if (address.empty()) return "";
  if (!containsAny(base::Lower(detail), {"kdc", "kerberos", "tcp", "spnego"})) return "";
  return kdcDiagnosis(kdcProbeAddress(address), net::ProbeTCP(address, 88, timeout));
}

std::string kdcDiagnosis(const std::string& probe, const std::string& err) {
  if (err.empty()) {
    return base::Sprintf("  [diag: TCP %s reachable \u2014 KDC TCP path OK; issue is elsewhere]", probe.c_str());
  }
  std::string e = base::Lower(err);
  if (e.find("refused") != std::string::npos) {
    return base::Sprintf("  [diag: TCP %s connection refused \u2014 KDC not listening on TCP]", probe.c_str());
  }
  if (containsAny(e, {"timeout", "deadline", "no route", "unreachable"})) {
    return base::Sprintf(
        "  [diag: TCP %s BLOCKED (%s) \u2014 AD tickets need TCP:88; open TCP 88 from this host to the KDC]",
        probe.c_str(), err.c_str());
  }
  return base::Sprintf("  [diag: TCP %s dial error: %s]", probe.c_str(), err.c_str());
}

}  // namespace discover::errorlogs
