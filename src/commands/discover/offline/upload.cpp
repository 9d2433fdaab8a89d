#include "commands/discover/offline/upload.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "base/json_pretty.hpp"
#include "appliance_api/rest.hpp"
#include "appliance_api/session.hpp"
#include "base/strings.hpp"

namespace discover::offline {
namespace {

// This text in the reply is the sole test of success, so it has to match the appliance's wording
// exactly.
constexpr const char* kUploaded = "Offline discovery data uploaded successfully";

// Trailing slashes go first, so "/data/x/" gives "x". A lone "/" is kept by the loop and gives an
// empty name.
std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string humanSize(double bytes) {
  if (bytes >= 1024.0 * 1024 * 1024) return base::Sprintf("%.1f GiB", bytes / (1024.0 * 1024 * 1024));
  if (bytes >= 1024.0 * 1024) return base::Sprintf("%.1f MiB", bytes / (1024.0 * 1024));
  return base::Sprintf("%.1f KiB", bytes / 1024.0);
}

// Progress on stderr, only for someone watching a terminal; the line is
// wiped again once the upload ends so no fixed line changes.
class UploadProgress {
 public:
  explicit UploadProgress(const std::string& name)
      : name_(name), active_(isatty(2) == 1 && !base::InAutomation()) {}
  ~UploadProgress() { Done(); }
  void Done() {
    if (shown_) base::Err("\r\033[K");
    shown_ = false;
    active_ = false;
  }
  appliance_api::ProgressFn callback() {
    if (!active_) return nullptr;
    return [this](int64_t sent, int64_t total) {
      if (!active_) return;
      auto now = std::chrono::steady_clock::now();
      if (total <= 0 || (shown_ && sent == lastSent_)) return;
      if (shown_ && sent < total && now - last_ < std::chrono::milliseconds(200)) return;
      last_ = now;
      lastSent_ = sent;
      shown_ = true;
      base::Err(base::Sprintf("\rUploading %s: %3d%% (%s of %s)\033[K", name_.c_str(),
                              static_cast<int>(sent * 100 / total), humanSize(static_cast<double>(sent)).c_str(),
                              humanSize(static_cast<double>(total)).c_str()));
    };
  }

 private:
  std::string name_;
  bool active_;
  // Set once something has been drawn, so Done leaves the terminal alone if no line was shown.
  bool shown_ = false;
  int64_t lastSent_ = -1;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

bool isToolArchive(const std::string& name) {
  const std::string base = base::Lower(baseName(name));
  return base == "tools.tar.gz" || (base.starts_with("winkvtoolpy") && base.ends_with(".zip"));
}

std::string classifyFile(const std::string& path, const std::string& osType, uploadItem& item) {
  const std::string base = baseName(path);
  if (isToolArchive(base)) return base + " is a discovery-tool archive, not discovery data; refusing to upload";
  const std::string kind = base::Lower(osType);
  if (kind == "linux" || kind == "windows") {
    const char* suffix = kind == "linux" ? ".tar.gz" : ".zip";
    if (!path.ends_with(suffix)) {
      return base::Sprintf("--osType %s expects a %s file, but got %s", osType.c_str(), suffix, base.c_str());
    }
    item = {path, osType};
    return "";
  }
  if (!osType.empty() && (path.ends_with(".zip") || path.ends_with(".tar.gz"))) {
    item = {path, osType};
    return "";
  }
  if (osType.empty() && path.ends_with(".tar.gz")) {
    item = {path, "linux"};
    return "";
  }
  if (osType.empty() && path.ends_with(".zip")) {
    item = {path, "windows"};
    return "";
  }
  return base + " is not a .zip or .tar.gz file";
}

std::vector<uploadItem> folderItems(const std::string& folder, const std::vector<std::string>& names,
                                    const std::string& osType) {
  std::vector<uploadItem> linuxItems, windowsItems, items;
  const std::string kind = base::Lower(osType);
  for (const auto& name : names) {
    if (isToolArchive(name)) {
      base::PrintDebugLog({"Skipping tool archive (not discovery data): " + name});
      continue;
    }
    const std::string path = pathInFolder(folder, name);
    const bool tarGz = name.ends_with(".tar.gz"), zip = name.ends_with(".zip");
    if (osType.empty()) {
      if (tarGz) linuxItems.push_back({path, "linux"});
      else if (zip) windowsItems.push_back({path, "windows"});
    } else if (kind == "linux" ? tarGz : kind == "windows" ? zip : (tarGz || zip)) {
      items.push_back({path, osType});
    }
  }
  if (osType.empty()) {
    items = std::move(linuxItems);
    items.insert(items.end(), windowsItems.begin(), windowsItems.end());
  }
  return items;
}

bool uploadOfflineDiscovery(const std::string& project, const std::string& osType, const std::string& path) {
  appliance_api::Headers session = appliance_api::RequireSession();
  const appliance_api::ApplianceClient api(session);
  const std::string url = api.Url(appliance_api::kOfflineDiscoveryUpload);
  base::PrintLog({"Uploading discovery information to the portal", path});
  base::PrintDebugLog({"Uploading disovery data", path, "to portal at ", url});
  UploadProgress progress(baseName(path));
  std::string reply = base::PrettyOrEmpty(appliance_api::BodyOrAbort(
      api.Upload(appliance_api::kOfflineDiscoveryUpload, appliance_api::FileToUploadOrAbort(path),
                 {{"offlinediscovery", "true"}, {"wavename", project}, {"kvostype", osType}, {"kvuserid", session.id}},
                 progress.callback())));
  progress.Done();
  if (reply.find(kUploaded) != std::string::npos) {
    base::PrintLog({std::string(kUploaded) + " - " + path});
    base::PrintOutput({reply});
    return true;
  }
  base::PrintLog({path, " failed to upload"});
  base::PrintOutput({reply});
  base::StdLog("ERROR: " + reply);
  return false;
}

void countdownWait(int seconds) {
  if (base::InAutomation()) {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return;
  }
  for (int n = seconds; n >= 1; --n) {
    base::Out(base::Sprintf("\rWaiting %d second(s) before the next file... ", n));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  base::Out("\r\033[K");
  std::fflush(stdout);
}

cli::Result uploadOfflineDiscoveryFunc(cli::Context& ctx) {
  std::string location = ctx.String("dirPath");
  if (location.empty()) {
    const char* home = std::getenv("HOME");
    location = std::string(home ? home : "") + (home && *home ? "/" : "") + ".korvel/uploads";
  }
  const std::string osType = ctx.String("osType");
  struct stat st {};
  if (stat(location.c_str(), &st) != 0) return cli::Fail(base::OsError("stat", location));

  std::vector<uploadItem> items;
  if (S_ISDIR(st.st_mode)) {
    DIR* d = opendir(location.c_str());
    if (d == nullptr) return cli::Fail(base::OsError("open", location));
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat est {};
      if (lstat(pathInFolder(location, name).c_str(), &est) == 0 && S_ISDIR(est.st_mode)) continue;
      names.push_back(name);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    items = folderItems(location, names, osType);
    base::PrintLog({std::to_string(items.size()), " file(s) found for upload"});
    if (items.empty()) {
      const std::string kind = base::Lower(osType);
      if (kind == "linux" || kind == "windows") {
        base::PrintLog({"No", kind == "linux" ? ".tar.gz" : ".zip", "file(s) found in", location, "for --osType", osType});
      } else {
        base::PrintLog({"No .tar.gz or .zip file(s) found in", location});
      }
      return cli::Reported();
    }
  } else {
    uploadItem item;
    if (std::string e = classifyFile(location, osType, item); !e.empty()) return cli::Fail(e);
    items.push_back(item);
  }

  const int64_t wait = ctx.Int("wait");
  int failed = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!uploadOfflineDiscovery(ctx.String("project"), items[i].osType, items[i].path)) ++failed;
    base::PrintLog({std::to_string(items.size() - i - 1), "file(s) remaining"});
    if (wait > 0 && i + 1 < items.size()) countdownWait(static_cast<int>(wait));
  }
  if (failed > 0) return cli::Fail(base::Sprintf("%d file(s) failed to upload", failed));
  return cli::Ok();
}

// The action reads its flags by these names, so both places must change together.
extern const cli::CommandSpec kUpload{
    .name = "upload",
    .usage = "upload local data",
    .flags = {
        cli::Flag::Text("osType", "Enter the node OS Type. Supported values are 'linux' or 'windows'"),
        cli::Flag::Text("project", "Enter the project name under which the discovery data should be uploaded"),
        cli::Flag::Text("dirPath",
                        "Enter the path of the discovery data directory needs to be uploaded. If path not specified, it "
                        "will consider default path as /home/.korvel")
            .Env({"UPLOADS_DIR_PATH"}),
        cli::Flag::Int("wait",
                       "Seconds to wait after uploading each file (lets the appliance process it before the next). "
                       "Default 0 = no wait.")
            .Aliases({"w"}),
    },
    .action = uploadOfflineDiscoveryFunc,
};

}  // namespace discover::offline
