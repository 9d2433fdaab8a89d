#include "core/session.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console.hpp"
#include "core/files.hpp"
#include "core/json_util.hpp"

namespace core {

std::optional<std::string> SessionFilePath() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; otherwise the path would start at the root folder.
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::string(home) + "/.korvel/config.json";
}

ConfigRead ReadConfigJSON() {
  auto path = SessionFilePath();
  if (!path) return {"", "$HOME is not defined"};
  auto r = ReadWholeFile(*path);
  if (!r.error.empty()) return {"", r.error};
  return {std::move(r.content), ""};
}

Headers DecodeHeaders(const std::string& content) {
  Headers h;
  json j = ParseJson(content);
  Read(j, "email", h.email);
  Read(j, "expiresIn", h.expiresIn);
  Read(j, "id", h.id);
  Read(j, "name", h.name);
  Read(j, "role", h.role);
  Read(j, "server", h.server);
  Read(j, "serverTime", h.serverTime);
  Read(j, "sessionTimeout", h.sessionTimeout);
  Read(j, "sid", h.sid);
  Read(j, "success", h.success);
  Read(j, "termsAccepted", h.termsAccepted);
  Read(j, "token", h.token);
  Read(j, "userid", h.userid);
  return h;
}

Headers RequireSession() {
  ConfigRead r = ReadConfigJSON();
  if (!r.error.empty()) PrintErrorLog({"Not Logged in", r.error});
  return DecodeHeaders(r.content);
}

std::string WriteSessionFile(const std::string& content) {
  auto path = SessionFilePath();
  if (!path) return "$HOME is not defined";
  std::string dir = path->substr(0, path->rfind('/'));
  struct stat st {};
  if (stat(dir.c_str(), &st) != 0) mkdir(dir.c_str(), 0700);
  int fd = open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return OsError("open", *path);
  fchmod(fd, 0600);  // also when an older file was wider
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string e = OsError("write", *path);
      close(fd);
      return e;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return "";
}

}  // namespace core
