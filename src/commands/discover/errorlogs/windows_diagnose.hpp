#pragma once
#include <chrono>
#include <string>

#include "net/failure.hpp"

namespace discover::errorlogs {

// The status of a WinRM/Kerberos failure of the given kind.
const char* classifyWinRMError(net::FailureKind kind);

// "host:88", an IPv6 address in brackets.
std::string kdcProbeAddress(const std::string& address);

// An extra diagnosis of the KDC's TCP port when the detail points at
// Kerberos and a KDC address is known; empty otherwise.
std::string diagnoseKDC(const std::string& detail, const std::string& address,
                        std::chrono::milliseconds timeout = std::chrono::seconds(4));

// The diagnosis line for a probe of `probe` that ended with `err` (empty: connected).
std::string kdcDiagnosis(const std::string& probe, const std::string& err);

}  // namespace discover::errorlogs
