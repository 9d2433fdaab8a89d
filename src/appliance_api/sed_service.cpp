#include "appliance_api/sed_service.hpp"

#include <sys/stat.h>

#include "base/console.hpp"
#include "base/files.hpp"
#include "appliance_api/host_paths.hpp"
#include "base/lines.hpp"

namespace appliance_api {

std::string RewriteImageTag(const std::string& composePath, const std::string& service,
                            const std::string& tag) {
  if (tag.find_first_of("\r\n") != std::string::npos ||
      service.find_first_of("\r\n") != std::string::npos) {
    return "refusing a service or tag that holds a line break";
  }
  base::FileRead in = base::ReadWholeFile(composePath);
  if (!in.error.empty()) return in.error;
  struct stat st {};
  if (stat(composePath.c_str(), &st) != 0) return base::OsError("stat", composePath);

  const std::string needle = "/" + service + ":";
  std::string out = base::EditLines(in.content, [&](std::string_view line) -> std::optional<std::string> {
    size_t hit = line.find(needle);
    if (hit == std::string_view::npos) return std::nullopt;
    return std::string(line.substr(0, hit)) + needle + tag;
  });

  // The file keeps its mode (owner-only since setup: it holds the database password).
  return base::ReplaceFile(composePath, out, st.st_mode & 07777);
}

void SedService(const std::string& service, const std::string& tag) {
  base::FileRead dir = base::ReadWholeFile(HostPath(kSystemConfigPath));
  if (!dir.error.empty()) base::PrintErrorLog({dir.error});
  std::string err = RewriteImageTag(dir.content + "/kvctl-compose.yaml", service, tag);
  if (!err.empty()) {
    base::Out(">>>> Failed to sed\n" + err + "\n");
  } else {
    base::Out(">>>> Patching for " + service + " completed\n");
  }
}

}  // namespace appliance_api
