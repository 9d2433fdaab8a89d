#include "commands/discover/offline/tool_cache.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "base/archive.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "appliance_api/rest.hpp"
#include "base/strings.hpp"

namespace discover::offline {
namespace {

constexpr size_t kShownBodyBytes = 200;

std::string homeDir(std::string& error) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    error = "$HOME is not defined";
    return "";
  }
  return home;
}

// True when `path` is there and can be used: a cached archive that does not
// read through (a cut-off download, a damaged disk) is removed so that it is
// fetched again.
bool usableCachedTool(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno != ENOENT;
  std::string damage = base::VerifyArchive(path);
  if (damage.empty()) return true;
  base::PrintLog({"Cached tool " + path + " is damaged (" + damage + "); removing it and downloading it again"});
  unlink(path.c_str());
  return false;
}

// Streams the tool into `file`; the error text, empty when the whole answer
// arrived, has the expected form (`magic`) and reads through as an archive.
std::string fetchToolInto(const appliance_api::Headers& session, const std::string& osType, base::AtomicFile& file,
                          std::string_view magic, const std::string& what, appliance_api::HttpResponse& r) {
  if (!file.Error().empty()) return file.Error();
  r = appliance_api::ApplianceClient(session).SendToFile(
      {.path = appliance_api::kOfflineDiscoveryToolDownload, .timeouts = appliance_api::timeouts::kDownload, .osType = osType},
      file);
  if (!r.ok()) return r.error;
  // An error answer kept as the tool would break every later run.
  if (r.body.compare(0, magic.size(), magic) != 0) {
    return "appliance did not return " + what + ": " + base::TrimSpace(r.body.substr(0, kShownBodyBytes));
  }
  // Flushed so that the check reads what the file holds.
  if (fsync(file.Fd()) != 0) return base::OsError("write", file.TempPath());
  if (std::string bad = base::VerifyArchive(file.TempPath()); !bad.empty()) {
    return "the downloaded tool is not a complete archive: " + bad;
  }
  return "";
}

}  // namespace

ToolPath downloadOfflineBinary(const std::string& osType, const appliance_api::Headers& session) {
  const std::string fileName = "tools.tar.gz";
  std::string homeErr;
  std::string home = homeDir(homeErr);
  if (!homeErr.empty()) base::Out(homeErr + "\n");
  const std::string cacheDir = home + "/.korvel/";
  const std::string cached = cacheDir + fileName;

  if (usableCachedTool(cached)) {
    base::PrintDebugLog({"Offline discovery tool exists locally, skipping download"});
    return {cached, ""};
  }
  if (session.server.empty() || session.token.empty()) {
    return {"", base::Sprintf("offline discovery tool not found locally and not logged in — run 'kvctl login', "
                              "or place %s at %s",
                              fileName.c_str(), cacheDir.c_str())};
  }
  if (std::string e = appliance_api::PrepareKorvelDir(home + "/.korvel"); !e.empty()) base::PrintErrorLog({e});

  base::PrintLog({"Offline discovery tool does not exist locally, downloading from YELT portal"});
  const std::string url = appliance_api::ApplianceClient(session).Url(appliance_api::kOfflineDiscoveryToolDownload);
  base::PrintDebugLog({"POST URL is", url});
  base::PrintDebugLog({"OS Type is", osType});
  // Downloaded beside its final name, so the cache never holds part of it,
  // whatever file system the temporary folder is on.
  base::AtomicFile file(cached, 0666, true);
  appliance_api::HttpResponse r;
  std::string err = fetchToolInto(session, osType, file, "\x1f\x8b", "a gzip archive", r);
  if (!err.empty()) {
    file.Discard();
    if (!r.ok() || !file.Error().empty()) base::PrintErrorLog({err});
    return {"", err};
  }
  base::PrintDebugLog({"Saving offline discovery tool to ", cached});
  if (std::string e = file.Commit(); !e.empty()) base::PrintErrorLog({e});
  return {cached, ""};
}

ToolPath getWindowsToolZip(const appliance_api::Headers& session) {
  std::string homeErr;
  std::string home = homeDir(homeErr);
  if (!homeErr.empty()) return {"", homeErr};
  const std::string cacheDir = home + "/.korvel";
  const std::string zip = cacheDir + "/winkvtoolpy.zip";

  if (usableCachedTool(zip)) {
    base::PrintDebugLog({"winkvtoolpy.zip already present locally: " + zip});
    return {zip, ""};
  }
  if (session.server.empty() || session.token.empty()) {
    return {"", base::Sprintf("winkvtoolpy.zip not found locally and not logged in — run 'kvctl login', "
                              "or place winkvtoolpy.zip at %s",
                              zip.c_str())};
  }
  if (std::string e = appliance_api::PrepareKorvelDir(cacheDir); !e.empty()) return {"", e};
  base::PrintLog({"Downloading winkvtoolpy.zip from the appliance ..."});
  base::AtomicFile file(zip, 0644, true);
  appliance_api::HttpResponse r;
  if (std::string e = fetchToolInto(session, "windows", file, "PK", "a zip", r); !e.empty()) return {"", e};
  off_t size = lseek(file.Fd(), 0, SEEK_CUR);
  if (std::string e = file.Commit(); !e.empty()) return {"", e};
  base::PrintDebugLog({base::Sprintf("Saved winkvtoolpy.zip (%lld bytes) to %s", static_cast<long long>(size),
                                     zip.c_str())});
  return {zip, ""};
}

}  // namespace discover::offline
