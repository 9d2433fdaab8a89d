#pragma once
// Packs the stand-in discovery tool (tools/discovery-tool) for tests.
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace offline_support {

// OUTDIR/tools.tar.gz and/or OUTDIR/winkvtoolpy.zip (`which`: "linux",
// "windows" or "all"); mode "normal", "nomarker" or "twomarkers".
// True on success.
inline bool MakeToolArchives(const std::string& outDir, const std::string& mode = "normal",
                             const std::string& which = "linux") {
  const std::string script = std::string(KVCTL_DISCOVERY_TOOL_DIR) + "/make-archives";
  pid_t pid = fork();
  if (pid == 0) {
    execl(script.c_str(), script.c_str(), outDir.c_str(), mode.c_str(), which.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace offline_support
