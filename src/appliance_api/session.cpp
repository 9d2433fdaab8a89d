#include "appliance_api/session.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/console.hpp"
#include "base/files.hpp"
#include "base/json_record.hpp"

namespace appliance_api {

std::optional<std::string> SessionFilePath() {
  if (const char* own = std::getenv("KV_CONFIG"); own != nullptr && *own != '\0') return std::string(own);
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::string(home) + "/.korvel/config.json";
}

ConfigRead ReadConfigJSON() {
  auto path = SessionFilePath();
  if (!path) return {"", "$HOME is not defined"};
  auto r = base::ReadWholeFile(*path);
  if (!r.error.empty()) return {"", r.error};
  return {std::move(r.content), ""};
}

template <class V>
void Fields(V& v, Headers& h) {
  v("email", h.email);
  v("expiresIn", h.expiresIn);
  v("id", h.id);
  v("name", h.name);
  v("role", h.role);
  v("server", h.server);
  v("serverTime", h.serverTime);
  v("sessionTimeout", h.sessionTimeout);
  v("sid", h.sid);
  v("success", h.success);
  v("termsAccepted", h.termsAccepted);
  v("token", h.token);
  v("userid", h.userid);
}

Headers DecodeHeaders(const std::string& content) { return base::DecodeRecord<Headers>(base::ParseJson(content)); }

Headers RequireSession() {
  ConfigRead r = ReadConfigJSON();
  if (!r.error.empty()) base::PrintErrorLog({"Not Logged in", r.error});
  return DecodeHeaders(r.content);
}

std::string PrepareKorvelDir(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) return base::OsError("stat", dir);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return base::OsError("mkdir", dir);
    if (lstat(dir.c_str(), &st) != 0) return base::OsError("stat", dir);
  }
  if (S_ISLNK(st.st_mode)) return "refusing " + dir + ": it is a symbolic link";
  if (!S_ISDIR(st.st_mode)) return "refusing " + dir + ": it is not a folder";
  if (st.st_uid != geteuid()) {
    return "refusing " + dir + ": it belongs to user id " + std::to_string(st.st_uid) + ", not to you";
  }
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) return base::OsError("chmod", dir);
  return "";
}

namespace {
std::string prepareOwnFolder(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos || slash == 0) return "";
  const std::string dir = file.substr(0, slash);
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? "" : "refusing " + dir + ": it is not a folder";
  if (errno != ENOENT) return base::OsError("stat", dir);
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return base::OsError("mkdir", dir);
  return "";
}
}  // namespace

std::string WriteSessionFile(const std::string& content) {
  auto path = SessionFilePath();
  if (!path) return "$HOME is not defined";
  if (path->back() == '/') return "refusing " + *path + ": it names a folder, not a file";
  if (const char* own = std::getenv("KV_CONFIG"); own != nullptr && *own != '\0') {
    // A folder the operator chose is theirs: created owner-only when missing,
    // never re-moded; the file itself is owner-only all the same.
    if (std::string e = prepareOwnFolder(*path); !e.empty()) return e;
  } else if (std::string e = PrepareKorvelDir(path->substr(0, path->rfind('/'))); !e.empty()) {
    return e;
  }
  struct stat st {};
  if (lstat(path->c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return "refusing " + *path + ": it is a symbolic link";
  }
  return base::ReplaceFile(*path, content, 0600, base::ReplacedMode::Given);
}

}  // namespace appliance_api
