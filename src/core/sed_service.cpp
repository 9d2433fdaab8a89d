/*
 * Changes an image tag in the installation's compose file and prints the outcome. SedService finds
 * the folder through the recorded configuration, and RewriteImageTag edits the text in memory
 * before replacing the file.
 */
#include "core/sed_service.hpp"

#include <sys/stat.h>

#include "core/console.hpp"
#include "core/files.hpp"
#include "core/host_paths.hpp"
#include "core/lines.hpp"

namespace core {

std::string RewriteImageTag(const std::string& composePath, const std::string& service,
                            const std::string& tag) {
  // A line break in either text would add lines to the file, so it is refused before anything is
  // read.
  if (tag.find_first_of("\r\n") != std::string::npos ||
      service.find_first_of("\r\n") != std::string::npos) {
    return "refusing a service or tag that holds a line break";
  }
  FileRead in = ReadWholeFile(composePath);
  if (!in.error.empty()) return in.error;
  struct stat st {};
  if (stat(composePath.c_str(), &st) != 0) return OsError("stat", composePath);

  // The slash and colon bound the name: "web" matches "/web:1.2" but not "/web-admin:1.2".
  const std::string needle = "/" + service + ":";
  std::string out = EditLines(in.content, [&](std::string_view line) -> std::optional<std::string> {
    size_t hit = line.find(needle);
    if (hit == std::string_view::npos) return std::nullopt;
    // With tag 1.3, "image: reg/web:1.2" becomes "image: reg/web:1.3".
    return std::string(line.substr(0, hit)) + needle + tag;
  });

  // The file keeps its mode (owner-only since setup: it holds the database password).
  return ReplaceFile(composePath, out, st.st_mode & 07777);
}

void SedService(const std::string& service, const std::string& tag) {
  FileRead dir = ReadWholeFile(HostPath(kSystemConfigPath));
  if (!dir.error.empty()) PrintErrorLog({dir.error});
  std::string err = RewriteImageTag(dir.content + "/kvctl-compose.yaml", service, tag);
  if (!err.empty()) {
    Out(">>>> Failed to sed\n" + err + "\n");
  } else {
    Out(">>>> Patching for " + service + " completed\n");
  }
}

}  // namespace core
