/*
 * Holds the helpers the appliance commands share: printing, finding the pointer file that names
 * the installation directory, and reading line-based text. The path helpers build on each other,
 * from currentUser through configDirFor and pointerFileFor to readConfigDir. Env files go through
 * scanLines and parseKorvelEnv. Most failures are printed or returned, while fatalLog ends the
 * command by throwing.
 */
#include "commands/appliance/installation.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "base/console.hpp"
#include "base/exit.hpp"
#include "base/files.hpp"
#include "appliance_api/host_paths.hpp"
#include "base/process.hpp"
#include "base/strings.hpp"

namespace appliance {

namespace {
// Counted without the "\n" but with a "\r" before it; a line of exactly 65536 bytes still passes.
constexpr size_t kMaxLine = 64 * 1024;
}

void say(const std::string& message) { base::Out(message + "\n"); }

void say(const std::string& message, const std::string& value) { base::Out(message + " " + value + "\n"); }

void fatalLog(const std::string& message) {
  // Flushed first so that lines already printed come out ahead of the log line.
  std::fflush(stdout);
  base::StdLog(message);
  throw base::Exit{base::OutcomeKind::Failure, ""};
}

std::optional<std::string> currentUser() {
  base::ProcessResult r = base::RunProcess(base::ProcessSpec({"whoami"}).Out(base::Stream::Capture));
  if (!r.ok()) return std::nullopt;
  std::string user = r.out;
  if (!user.empty() && user.back() == '\n') user.pop_back();
  return user;
}

std::string configDirFor(const std::optional<std::string>& user) {
  if (!user) return "";
  if (*user == "root") return appliance_api::HostPath("/root/.appliance/");
  return appliance_api::HostPath("/home/" + *user + "/.appliance/");
}

std::string pointerFileFor(const std::optional<std::string>& user) {
  std::string dir = configDirFor(user);
  // An unknown user gives "" and not a bare "system.config", which would be looked up in the
  // working directory.
  return dir.empty() ? "" : dir + "system.config";
}

std::string rootPointerFile() { return appliance_api::HostPath("/root/.appliance/system.config"); }

std::string readConfigDir() {
  std::optional<std::string> user = currentUser();
  if (!user) say("Couldn't get the current user.");
  std::string path = pointerFileFor(user);
  if (!exists(path)) say("Appliance config file doesn't present", base::OsError("stat", path));
  base::FileRead r = base::ReadWholeFile(path);
  if (!r.error.empty()) {
    say("File reading error", r.error);
    return "";
  }
  // Returned untrimmed, so a line end in the pointer file would become part of the path.
  return r.content;
}

std::string targetDirectory(const std::string& flag) {
  std::string t = flag.empty() ? appliance_api::HostPath("/opt/appliance/") : flag;
  // The pointer file and the compose file's volume paths are read from other
  // folders and by the engine: a relative target means nothing there.
  if (t.front() != '/') {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    // "kv/../data" given in /srv becomes "/srv/data". Normalising works on the text alone and does
    // not resolve links. If the working directory cannot be read, the path stays relative.
    if (!ec) t = (cwd / t).lexically_normal().string();
  }
  if (t.back() != '/') t += '/';
  return t;
}

std::string scanLines(const std::string& text, std::vector<std::string>& lines) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    // Lines before the overlong one are already in `lines`, so a caller must decide whether to use
    // them.
    if (end - pos > kMaxLine) return "line longer than 64 KiB";
    std::string line = text.substr(pos, end - pos);
    if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // A final "\n" adds no empty line: "a\r\nb\n" gives "a" and "b".
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  return "";
}

std::string parseKorvelEnv(const std::string& text, std::map<std::string, std::string>& values) {
  std::vector<std::string> lines;
  std::string err = scanLines(text, lines);
  for (const auto& line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Just the first "=" splits, so "URL = a=b" stores "a=b" under "URL".
    values[base::TrimSpace(line.substr(0, eq))] = base::TrimSpace(line.substr(eq + 1));
  }
  return err;
}

EnvFile readKorvelEnv(const std::string& path) {
  EnvFile env;
  base::FileRead r = base::ReadWholeFile(path);
  if (!r.error.empty()) {
    say("Error while reading korvelenv file: ", r.error);
    env.error = r.error;
    return env;
  }
  std::string err = parseKorvelEnv(r.content, env.values);
  if (!err.empty()) {
    env.error = "read " + path + ": " + err;
    // Dropped so that a partly parsed file is not mistaken for a complete one.
    env.values.clear();
    say("Error:", env.error);
  }
  return env;
}

bool exists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a dangling link counts as missing, as does a path that may not be
  // searched.
  return stat(path.c_str(), &st) == 0;
}

}  // namespace appliance
