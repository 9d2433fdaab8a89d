#pragma once
// Shared pieces of the offline discovery tests: the stand-in discovery tool
// (tools/discovery-tool) packed, and a port where no host answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Each part appears in `text`, after the one before it.
inline void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts) {
  size_t at = 0;
  for (const auto& part : parts) {
    size_t found = text.find(part, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << part << "\n" << text;
    if (found != std::string::npos) at = found + part.size();
  }
}

}  // namespace offline_support
