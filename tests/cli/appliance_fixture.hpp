#pragma once
// A host for the appliance commands: stand-in `docker`, `docker-compose`,
// `whoami` and `sudo` that record every call (argv, environment, standard
// input, working directory) and answer as each test scripts them; a bundle
// directory to run from; KV_HOST_ROOT so nothing outside the test's
// temporary directory is touched. PATH holds the stand-ins and a folder of
// links to the few host tools the commands and stand-ins use, never the
// host's own engine tools: a test that removes a stand-in means "not installed".
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/harness.hpp"

namespace appliance_test {

namespace fs = std::filesystem;

struct StubCall {
  std::string tool;
  std::vector<std::string> args;
  std::map<std::string, std::string> env;
  std::string stdinText;
  std::string dir;
  std::string record;  // the call's record directory (files the stub saved)
};

// The shell the database steps run inside the database container.
inline constexpr const char* kDatabaseShell =
    "{ printf '%s\\n' 'try { db.getSiblingDB(\"admin\").auth(process.env.KV_DB_USER, process.env.KV_DB_PASSWORD); } "
    "catch (e) { print(e.message); quit(1); }'; cat \"$1\"; } | /usr/bin/mongosh --quiet";

inline std::string readFile(const std::string& path) { return harness::ReadText(path); }

// Gives 0 for a path that cannot be read, so a comparison with a real mode such as 0600 fails in
// the test instead of throwing.
inline unsigned modeOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return 0;
  // Drops the file type bits and keeps the permission, setuid, setgid and sticky bits: 0100600 for
  // a regular file becomes 0600.
  return st.st_mode & 07777;
}

class ApplianceHost {
 public:
  ApplianceHost() {
    base = kv.home();
    bin = base + "/bin";
    log = base + "/calls";
    hostRoot = base + "/host";
    bundle = base + "/bundle";
    for (const auto& d : {bin, log, hostRoot, hostRoot + "/root", hostRoot + "/home", hostRoot + "/home/ops",
                          hostRoot + "/opt", hostRoot + "/tmp", bundle}) {
      fs::create_directories(d);
    }
    kv.cwd = bundle;
    kv.env["PATH"] = bin + ":" + LinkHostTools(base + "/host-tools", kHostTools);
    kv.env["KV_HOST_ROOT"] = hostRoot;
    kv.env["KV_DB_WAIT_SECONDS"] = "0";
    Stub("whoami", "echo root");
    Stub("sudo", "exec \"$@\"");
    Stub("docker", "");
    Stub("docker-compose", "echo 'docker-compose version 1.29.2'");
  }

  // What the commands start besides the stand-ins, and what the stand-ins use.
  static constexpr const char* kHostTools[] = {"sh", "cat", "env", "mkdir", "cp", "mv", "chmod", "rm",
                                               "stat", "sed", "sleep", "ls", "id"};

  // A folder of links to the named host tools (those found); returns its path.
  template <size_t N>
  static std::string LinkHostTools(const std::string& dir, const char* const (&tools)[N]) {
    fs::create_directories(dir);
    for (const char* tool : tools) {
      for (const char* from : {"/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"}) {
        std::error_code ec;
        if (!fs::exists(std::string(from) + tool, ec)) continue;
        fs::create_symlink(std::string(from) + tool, dir + "/" + tool, ec);
        break;
      }
    }
    return dir;
  }

  // The default answers of the stand-in engine; a test's snippet runs first
  // and may answer (and exit) itself.
  static constexpr const char* kDockerDefault = R"(case "$1" in
  --version) echo "Docker version 99.0.0, build test" ;;
  compose) case "$2 $*" in
    version*) echo "Docker Compose version v9.9.9" ;;
    *" ps -q db-service") echo 5e1f0c0ffee ;;
    *) echo "compose $*" ;;
  esac ;;
  load) printf '\nLoaded image: reg/webapp:1.0\n\n\nLoaded image: reg/db:7\n\n' ;;
  cp) cat "$2" > "$REC/copied" 2>/dev/null; stat -c %a "$2" > "$REC/mode" 2>/dev/null ;;
  run) echo 0123456789abcdef ;;
  container) exit 1 ;;
esac
exit 0)";

  // The recording part comes before the snippet, so a call that the snippet fails is still logged.
  // For `docker` the default answers follow, reached when the snippet does not exit: `[ "$1" =
  // load ] && exit 1` fails `load` only.
  void Stub(const std::string& tool, const std::string& snippet) {
    std::string path = bin + "/" + tool;
    // `mkdir` either creates a number or fails, so two calls at once cannot share a record.
    // Arguments and environment are stored NUL-separated because they may hold blanks and
    // newlines. The stub reads standard input to its end, so a caller that keeps it open blocks
    // here.
    std::string body = "#!/bin/sh\n"
                       "n=0\n"
                       "while ! mkdir \"" + log + "/$(printf %04d $n)\" 2>/dev/null; do n=$((n+1)); done\n"
                       "REC=\"" + log + "/$(printf %04d $n)\"\n"
                       "printf '%s' '" + tool + "' > \"$REC/tool\"\n"
                       "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$REC/argv\"\n"
                       "env -0 > \"$REC/env\"\n"
                       "pwd > \"$REC/dir\"\n"
                       "cat > \"$REC/stdin\"\n" +
                       snippet + "\n" + (tool == "docker" ? kDockerDefault : "") + "\n";
    harness::WriteText(path, body);
    chmod(path.c_str(), 0755);
  }

  // Reads every record and filters by tool afterwards; an empty `tool` keeps them all.
  std::vector<StubCall> Calls(const std::string& tool = "") const {
    std::vector<StubCall> calls;
    std::vector<std::string> dirs;
    for (const auto& e : fs::directory_iterator(log)) dirs.push_back(e.path().string());
    // Directory iteration has no defined order. The four-digit names make text order equal call
    // order, 0002 before 0010.
    std::sort(dirs.begin(), dirs.end());
    for (const auto& d : dirs) {
      StubCall c;
      c.record = d;
      c.tool = readFile(d + "/tool");
      c.args = splitNul(readFile(d + "/argv"));
      for (const auto& kv : splitNul(readFile(d + "/env"))) {
        // Splits at the first `=`, so a value that contains `=` itself stays whole.
        size_t eq = kv.find('=');
        if (eq != std::string::npos) c.env[kv.substr(0, eq)] = kv.substr(eq + 1);
      }
      c.stdinText = readFile(d + "/stdin");
      c.dir = readFile(d + "/dir");
      // `pwd` ends its line with a newline, which would spoil a direct comparison with a path.
      if (!c.dir.empty() && c.dir.back() == '\n') c.dir.pop_back();
      if (tool.empty() || c.tool == tool) calls.push_back(std::move(c));
    }
    return calls;
  }

  // The argument lists of the calls to `tool`, each joined by blanks.
  std::vector<std::string> Commands(const std::string& tool) const {
    std::vector<std::string> out;
    for (const auto& c : Calls(tool)) {
      std::string line = tool;
      // Argument boundaries are lost here: one argument "a b" looks like two. Use `Calls` where
      // that matters.
      for (const auto& a : c.args) line += " " + a;
      out.push_back(line);
    }
    return out;
  }

  // A bundle whose files follow the installation conventions.
  void WriteBundle(bool withTools = true) {
    harness::WriteText(bundle + "/kvctl-compose.yaml", kCompose);
    // Two lines are near misses, `DB_USER = spaced` and `OTHER=DB_PASSWORD=keep`. They must
    // survive an edit that looks for a key at the start of a line with `=` right after it.
    harness::WriteText(bundle + "/korvelenv",
                       "APP_MODE=enterprise\nDB_URL_WITH_PORT=localhost:1\nDB_USER=someone\n"
                       "DB_USER = spaced\nDB_PASSWORD=old\nOTHER=DB_PASSWORD=keep\n");
    harness::WriteText(bundle + "/korvel-db-setup-appliance.js", "// setup\n");
    harness::WriteText(bundle + "/indexesToBeApplied.js", "// indexes\n");
    // With false, tools already in the bundle are left there, not removed.
    if (withTools) {
      for (const char* t : {"yelt-x64", "yeltk8s-x64", "yelt-mcp-server-linux"}) {
        harness::WriteText(bundle + "/" + t, std::string("tool ") + t);
      }
    }
  }

  void WritePointer(const std::string& target, const std::string& user = "root") const {
    std::string dir = user == "root" ? hostRoot + "/root/.appliance" : hostRoot + "/home/" + user + "/.appliance";
    fs::create_directories(dir);
    harness::WriteText(dir + "/system.config", target);
  }

  harness::RunResult Run(const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env = {}) const {
    return kv.Run(args, env);
  }

  // Setup is expected to rewrite the credentials and both volume lines, and to leave the image
  // lines alone.
  static constexpr const char* kCompose =
      "services:\n"
      "  db-service:\n"
      "    image: 482910376154.registry.example/db-service:7.0\n"
      "    environment:\n"
      "      MONGO_INITDB_ROOT_USERNAME: root\n"
      "      MONGO_INITDB_ROOT_PASSWORD: example\n"
      "    volumes:\n"
      "      - /opt/korvel/mongodb-vol/db:/data/db\n"
      "  webapp:\n"
      "    image: 482910376154.registry.example/webapp:1.0\n"
      "    volumes:\n"
      "      - /opt/korvel/shared/webapp:/opt/korvel/shared/webapp\n";

  harness::Kvctl kv;
  std::string base, bin, log, hostRoot, bundle;

 private:
  // Treats NUL as a terminator, not a separator: "a\0\0b\0" gives "a", "" and "b", with no empty
  // part at the end. Empty arguments are thus kept, and an empty file gives no parts. A last piece
  // without its NUL is still taken.
  static std::vector<std::string> splitNul(const std::string& s) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < s.size()) {
      size_t end = s.find('\0', pos);
      if (end == std::string::npos) end = s.size();
      parts.push_back(s.substr(pos, end - pos));
      pos = end + 1;
    }
    return parts;
  }
};

}  // namespace appliance_test
