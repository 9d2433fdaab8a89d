#pragma once
// The records of error-log collection: the hosts to visit, the credentials
// offered to them, the run options and what each host yields.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace discover::errorlogs {

struct target {
  std::string alias;
  std::string osType;
  std::string host;
  int64_t port = 0;  // 0: the transport's default
  std::string username;
  std::string vault;
  std::string vaultID;

  std::string vaultLabel() const { return vault.empty() ? vaultID : vault; }
  std::string displayName() const { return alias.empty() ? host : alias; }
};

// One SSH authentication method: a fixed password, or an unencrypted
// private key (kept as the file's text, already checked to parse).
struct authMethod {
  enum class Kind { Password, PublicKey };
  Kind kind = Kind::Password;
  std::string secret;  // the password, or the private key text
};

struct credential {
  std::vector<authMethod> auth;  // tried in this order
  std::string label;             // "password", "key:<path>" or "key:<path>+password"
};

struct windowsConfig {
  bool enabled = false;
  std::string user;
  std::string password;
  std::string realm;
  std::string krb5Config;
  std::string ccache;
  std::string discoveryBase;
  int64_t port = 0;
  std::string scheme;
  std::string kdcIP;
};

struct collectOpts {
  std::vector<std::string> logFiles;
  int64_t tail = 0;
  int64_t lastN = 0;
  std::chrono::nanoseconds perHostTimeout{0};
  // The bound the work sets itself: a little past the dispatcher's, so that
  // the dispatcher's, which names the time-out, is the one a host reads
  // however the two clocks round. Zero or less ends the work at once.
  std::chrono::nanoseconds workTimeout() const {
    using namespace std::chrono_literals;
    return perHostTimeout > 0ns ? perHostTimeout + 250ms : 0ns;
  }
  bool dedupe = true;
  bool listLogs = false;
  bool autoLogs = false;
  std::string logDir;
  std::string usernameOver;
  std::map<std::string, credential> credByVault;  // keys lower-cased
  std::optional<credential> globalCred;
  windowsConfig win;
  // Secret of one run inside every marker line, so that no file name or
  // content can make one; empty only where nothing is sent (dry run, tests).
  std::string markerToken;

  // The credential for a Linux host: its vault, then its vault id, in the
  // vault-credentials table; else the fallback; else none.
  std::optional<credential> authFor(const target& t) const;
};

inline const std::vector<std::string> kDefaultLogFiles = {
    "/opt/.kv-tools/logs/discover/livelinesscheck.log",
    "/opt/.kv-tools/logs/kvtool.error",
};

// A host may yield a million rows: the rows of one file share its path, and
// the timestamp is a part of the line rather than a copy.
struct errorRow {
  std::shared_ptr<const std::string> file;
  std::string errorLine;
  size_t timestampAt = 0, timestampLen = 0;
  int64_t count = 1;
  const std::string& logFile() const { return *file; }
  std::string_view timestamp() const { return std::string_view(errorLine).substr(timestampAt, timestampLen); }
};

struct hostResult {
  errorlogs::target target;  // copied whole
  std::string status;
  std::string detail;
  std::vector<errorRow> rows;
  int64_t logsSeen = 0;
  std::string listing;
  std::chrono::nanoseconds duration{0};
};

inline const char* const kStatusOK = "ok";
inline const char* const kStatusNoLogs = "no-logs";
inline const char* const kStatusError = "error";
inline const char* const kStatusTimeout = "timeout";
inline const char* const kStatusUnreachable = "unreachable";
inline const char* const kStatusSkipped = "skipped";

}  // namespace discover::errorlogs
