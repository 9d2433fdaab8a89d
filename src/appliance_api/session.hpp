#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace appliance_api {

// The part of the session file (SessionFilePath) the program reads.
struct Headers {
  std::string email;
  int64_t expiresIn = 0;
  std::string id;
  std::string name;
  std::string role;
  std::string server;
  int64_t serverTime = 0;
  int64_t sessionTimeout = 0;
  std::string sid;
  bool success = false;
  bool termsAccepted = false;
  std::string token;
  std::string userid;
};

// KV_CONFIG when set and not empty (one session file per appliance), else
// "$HOME/.korvel/config.json"; nullopt when neither can be had.
std::optional<std::string> SessionFilePath();

struct ConfigRead {
  std::string content;
  std::string error;  // empty on success
};
ConfigRead ReadConfigJSON();

// Decodes whatever content there is; mismatched or missing members stay zero.
Headers DecodeHeaders(const std::string& content);

// The usual opening of an appliance command: the session, or the fatal
// "Not Logged in" line (exit status 1).
Headers RequireSession();

// Creates `dir` (0700) or tightens it to 0700; refuses a symlink, a
// non-folder or a folder of another user. Returns an error text, empty on success.
std::string PrepareKorvelDir(const std::string& dir);

// Replaces the session file whole or not at all: directory as
// PrepareKorvelDir (a KV_CONFIG file's folder is only created, 0700, when
// missing), file 0600; a symlink at the session path is refused.
// Returns an error text, empty on success.
std::string WriteSessionFile(const std::string& content);

}  // namespace appliance_api
