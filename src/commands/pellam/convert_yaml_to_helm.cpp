// `pellam convertYamlToHelm`: runs the separate chart converter on a
// directory of YAML files. The converter is started directly with its
// arguments as separate words, never through a shell.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "commands/pellam/actions.hpp"
#include "core/console.hpp"

extern char** environ;

namespace pellam {
namespace {

constexpr const char* kConverter = "kvctlHelmConverter";

std::string lowerFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string errnoText(int err) { return lowerFirst(strerror(err)); }

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

// The converter on the search path ("" when absent); an empty entry is the
// working directory, as in a shell.
std::string lookPath() {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (true) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + kConverter;
    if (isExecutableFile(candidate)) return candidate;
    if (end == std::string::npos) return "";
    start = end + 1;
  }
}

struct RunOutcome {
  std::string output;  // standard output and standard error together
  std::string error;   // empty on exit status 0
};

RunOutcome run(const std::string& program, const std::vector<std::string>& args) {
  RunOutcome out;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {"", "pipe: " + errnoText(errno)};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return {"", "fork/exec " + program + ": " + errnoText(rc)};
  }
  char buf[8192];
  while (true) {
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.output.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    out.error = "exit status " + std::to_string(WEXITSTATUS(status));
  } else if (WIFSIGNALED(status)) {
    out.error = std::string("signal: ") + strsignal(WTERMSIG(status));
  }
  return out;
}

}  // namespace

std::vector<cli::Flag> convertYamlToHelmFlags() {
  return {cli::Flag::Text("yamlPath", "Enter the name of Yaml files path").Required(),
          cli::Flag::Text("outputName", "Path to store helm chart").Required()};
}

cli::Result convertYamlToHelm(cli::Context& ctx) {
  const std::string yamlPath = ctx.String("yamlPath");
  const std::string outputName = ctx.String("outputName");
  if (yamlPath.empty() || outputName.empty()) return cli::Fail("yamlPath and outputName are required");

  std::string program = lookPath();
  if (program.empty()) {
    program = std::string("./") + kConverter;
    struct stat st {};
    if (stat(program.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) {
        return cli::Fail("kvctlHelmConverter not found. Please ensure it's available in $PATH or in the current directory.");
      }
      return cli::Fail("Error checking kvctlHelmConverter: stat " + program + ": " + errnoText(errno));
    }
  }
  RunOutcome r = run(program, {"-f", yamlPath, outputName});
  if (!r.error.empty()) {
    return cli::Fail("Error running kvctlHelmConverter: " + r.error + "\nOutput:\n" + r.output);
  }
  core::Out(r.output + "\n");
  core::Out("Converting YAML files to Helm Chart completed\n");
  return cli::Ok();
}

}  // namespace pellam
