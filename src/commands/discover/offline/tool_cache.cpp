#include "commands/discover/offline/tool_cache.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/files.hpp"
#include "core/format.hpp"
#include "core/rest.hpp"

namespace discover::offline {
namespace {

constexpr size_t kShownBodyBytes = 200;

std::string trimmed(std::string s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

core::HttpResponse fetchTool(const core::Headers& session, const std::string& osType) {
  core::HttpRequest req;
  req.method = "GET";
  req.url = session.server + core::Endpoint("OFFLINE_DISCOVERY_TOOL_DOWNLOAD");
  req.headers = {{"Content-Type", "application/json"}, {"token", session.token}, {"kvostype", osType}};
  req.connectTimeout = std::chrono::seconds(5);
  req.overallTimeout = std::chrono::seconds(300);
  return core::Send(req);
}

std::string homeDir(std::string& error) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    error = "$HOME is not defined";
    return "";
  }
  return home;
}

// Moves a file, copying when the two folders lie on different file systems.
std::string moveFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return "";
  if (errno != EXDEV) return core::OsError("rename", from + " " + to);
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) return "copy " + from + " " + to + ": " + ec.message();
  std::filesystem::remove(from, ec);
  return "";
}

}  // namespace

ToolPath downloadOfflineBinary(const std::string& osType, const core::Headers& session) {
  const std::string fileName = "tools.tar.gz";
  std::string homeErr;
  std::string home = homeDir(homeErr);
  if (!homeErr.empty()) core::Out(homeErr + "\n");
  const std::string cacheDir = home + "/.korvel/";
  const std::string cached = cacheDir + fileName;

  struct stat st {};
  if (stat(cached.c_str(), &st) == 0 || errno != ENOENT) {
    core::PrintDebugLog({"Offline discovery tool exists locally, skipping download"});
    return {cached, ""};
  }
  if (session.server.empty() || session.token.empty()) {
    return {"", core::Sprintf("offline discovery tool not found locally and not logged in — run 'kvctl login', "
                              "or place %s at %s",
                              fileName.c_str(), cacheDir.c_str())};
  }

  const std::string scratch = core::CreateScratchDirectory();
  core::PrintDebugLog({"Scratch working dir is : ", scratch});
  core::PrintLog({"Offline discovery tool does not exist locally, downloading from YELT portal"});
  const std::string url = session.server + core::Endpoint("OFFLINE_DISCOVERY_TOOL_DOWNLOAD");
  core::PrintDebugLog({"POST URL is", url});
  core::PrintDebugLog({"OS Type is", osType});
  core::HttpResponse r = fetchTool(session, osType);
  if (!r.ok()) {
    rmdir(scratch.c_str());
    core::PrintErrorLog({r.error});
  }
  // An error answer kept as the tool would break every later run until
  // someone deletes the cache; only a gzip archive is kept.
  if (r.body.size() < 2 || static_cast<unsigned char>(r.body[0]) != 0x1f ||
      static_cast<unsigned char>(r.body[1]) != 0x8b) {
    rmdir(scratch.c_str());
    return {"", "appliance did not return a gzip archive: " + trimmed(r.body.substr(0, kShownBodyBytes))};
  }

  const std::string scratchFile = scratch + "/" + fileName;
  if (std::string e = core::WriteFile(scratchFile, r.body); !e.empty()) core::PrintErrorLog({e});
  core::PrintDebugLog({"Moving offline discovery file to working directory ", cacheDir});
  core::PrintDebugLog({"Renaming", scratchFile, "to", cached});
  std::string moveErr = moveFile(scratchFile, cached);
  if (!moveErr.empty()) {
    std::remove(scratchFile.c_str());
    rmdir(scratch.c_str());
    core::PrintErrorLog({moveErr});
  }
  rmdir(scratch.c_str());
  return {cached, ""};
}

ToolPath getWindowsToolZip(const core::Headers& session) {
  std::string homeErr;
  std::string home = homeDir(homeErr);
  if (!homeErr.empty()) return {"", homeErr};
  const std::string cacheDir = home + "/.korvel";
  std::error_code ec;
  std::filesystem::create_directories(cacheDir, ec);
  const std::string zip = cacheDir + "/winkvtoolpy.zip";

  struct stat st {};
  if (stat(zip.c_str(), &st) == 0) {
    core::PrintDebugLog({"winkvtoolpy.zip already present locally: " + zip});
    return {zip, ""};
  }
  if (session.server.empty() || session.token.empty()) {
    return {"", core::Sprintf("winkvtoolpy.zip not found locally and not logged in — run 'kvctl login', "
                              "or place winkvtoolpy.zip at %s",
                              zip.c_str())};
  }
  core::PrintLog({"Downloading winkvtoolpy.zip from the appliance ..."});
  core::HttpResponse r = fetchTool(session, "windows");
  if (!r.ok()) return {"", r.error};
  if (r.body.size() >= 2 && r.body[0] == 'P' && r.body[1] == 'K') {
    if (std::string e = core::WriteFileMode(zip, r.body, 0644); !e.empty()) return {"", e};
    core::PrintDebugLog({core::Sprintf("Saved winkvtoolpy.zip (%zu bytes) to %s", r.body.size(), zip.c_str())});
    return {zip, ""};
  }
  return {"", "appliance did not return a zip: " + trimmed(r.body.substr(0, kShownBodyBytes))};
}

}  // namespace discover::offline
