#include "core/sed_service.hpp"

#include <cstdio>
#include <sys/stat.h>

#include "core/console.hpp"
#include "core/files.hpp"
#include "core/host_paths.hpp"

namespace core {

std::string RewriteImageTag(const std::string& composePath, const std::string& service,
                            const std::string& tag) {
  if (tag.find_first_of("\r\n") != std::string::npos ||
      service.find_first_of("\r\n") != std::string::npos) {
    return "refusing a service or tag that holds a line break";
  }
  FileRead in = ReadWholeFile(composePath);
  if (!in.error.empty()) return in.error;
  struct stat st {};
  if (stat(composePath.c_str(), &st) != 0) return OsError("stat", composePath);

  const std::string needle = "/" + service + ":";
  std::string out;
  out.reserve(in.content.size());
  size_t pos = 0;
  while (pos < in.content.size()) {
    size_t nl = in.content.find('\n', pos);
    size_t end = nl == std::string::npos ? in.content.size() : nl;
    size_t bodyEnd = (end > pos && in.content[end - 1] == '\r') ? end - 1 : end;
    std::string_view line(in.content.data() + pos, bodyEnd - pos);
    size_t hit = line.find(needle);
    if (hit == std::string_view::npos) {
      out.append(line);
    } else {
      out.append(line.substr(0, hit));
      out += needle;
      out += tag;
    }
    out.append(in.content, bodyEnd, (nl == std::string::npos ? end : nl + 1) - bodyEnd);
    pos = nl == std::string::npos ? in.content.size() : nl + 1;
  }

  // Write beside the file and rename over it, so a failed write loses nothing.
  std::string tmp = composePath + ".kvctl-tmp";
  std::string err = WriteFile(tmp, out);
  if (err.empty() && chmod(tmp.c_str(), st.st_mode & 07777) != 0) err = OsError("chmod", tmp);
  if (err.empty() && std::rename(tmp.c_str(), composePath.c_str()) != 0) {
    err = OsError("rename", tmp);
  }
  if (!err.empty()) std::remove(tmp.c_str());
  return err;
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
