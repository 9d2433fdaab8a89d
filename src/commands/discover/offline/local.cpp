#include "commands/discover/offline/local.hpp"

#include <dirent.h>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "commands/discover/offline/bulk.hpp"
#include "commands/discover/offline/linux_discovery.hpp"
#include "commands/discover/offline/tool_cache.hpp"
#include "commands/discover/offline/windows_discovery.hpp"
#include "base/base64.hpp"
#include "base/console.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "appliance_api/session.hpp"

namespace discover::offline {

std::string resolveOutDir(const std::string& outDir) {
  if (!outDir.empty()) return outDir;
  char buf[4096];
  // getcwd fails when the path does not fit the buffer or the directory has been removed; the home
  // folder is then used.
  if (getcwd(buf, sizeof buf) != nullptr && buf[0] != '\0') return buf;
  const char* home = std::getenv("HOME");
  // Without HOME the slash is dropped too, so the result is the relative ".korvel/uploads" and not
  // a folder under the root.
  return std::string(home ? home : "") + (home && *home ? "/" : "") + ".korvel/uploads";
}

std::string makeResultFolder(const std::string& path) {
  std::string sofar;
  for (size_t i = 0; i <= path.size(); ++i) {
    if ((i == path.size() || path[i] == '/') && !sofar.empty()) {
      if (mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return base::OsError("mkdir", sofar);
    }
    if (i < path.size()) sofar += path[i];
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "mkdir " + path + ": not a directory";
  return "";
}

void cleanOldResults(const std::string& folder) {
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return;
  int removed = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!name.starts_with("result-") || !(name.ends_with(".zip") || name.ends_with(".tar.gz"))) continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  closedir(d);
  if (removed > 0) base::PrintLog({base::Sprintf("Cleaned %d previous result file(s) from %s", removed, folder.c_str())});
}

cli::Result discoverLocal(cli::Context& ctx) {
  if (const std::string inventory = ctx.String("inventory"); !inventory.empty()) {
    return discoverLocalBulk(ctx, inventory);
  }
  base::PrintLog({"************* Korvel - Starting Offline discovery tool *************"});
  const std::string osType = ctx.String("osType");
  if (osType != "linux" && osType != "windows") {
    base::PrintErrorLog({"Please enter valid OS Type - 'linux' or 'windows'"});
  }

  std::string secret = ctx.String("password");
  if (secret.empty()) {
    const char* fromEnv = std::getenv("KV_OFFLINE_SECRET");
    if (fromEnv != nullptr && *fromEnv != '\0') {
      secret = fromEnv;
    } else if (!ctx.String("secret").empty()) {
      secret = base::Base64Decode(ctx.String("secret"));
    }
  }

  appliance_api::Headers session;
  appliance_api::ConfigRead config = appliance_api::ReadConfigJSON();
  if (!config.error.empty()) {
    base::PrintDebugLog({"No login config found; a cached discovery tool is required (no appliance access)."});
  } else {
    session = appliance_api::DecodeHeaders(config.content);
  }

  const std::string folder = resolveOutDir(ctx.String("out-dir"));
  if (ctx.Bool("clean")) cleanOldResults(folder);

  const std::string node = ctx.String("node");
  std::string result;
  if (osType == "windows") {
    ToolPath zip = getWindowsToolZip(session);
    if (!zip.error.empty()) return cli::Fail("could not obtain winkvtoolpy.zip: " + zip.error);
    std::string error;
    result = offlineDiscoverWindowsSystem(node, ctx.String("userName"), secret, folder, zip.path, error);
    if (!error.empty()) return cli::Fail(error);
  } else {
    ToolPath tool = downloadOfflineBinary("linux", session);
    if (!tool.error.empty()) return cli::Fail(tool.error);
    result = offlineDiscoverLinuxSystem(node, ctx.String("userName"), secret, tool.path, folder);
  }

  if (result.empty()) return cli::Fail("offline discovery produced no data for " + node);
  struct stat st {};
  if (stat(result.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return cli::Fail("offline discovery produced no valid data file for " + node);
  }
  base::PrintLog({"Saved: " + result});
  base::PrintLog({"Offline discovery result stored in folder: " + folder});
  base::PrintLog({"Upload it to the appliance with:  kvctl discover upload --osType " + osType + " --project " +
                  ctx.String("project") + " --dirPath " + folder});
  return cli::Ok();
}

extern const cli::CommandSpec kLocal{
    .name = "local",
    .usage = "Run offline discovery on a remote host (--node), or many hosts at once (--inventory)",
    .flags = {
        cli::Flag::Text("node", "Enter the node").Hint(cli::ValueHint::None),  // a host, not an alias
        cli::Flag::Text("osType", "Enter the node OS Type. Supported values are 'linux' or 'windows'"),
        cli::Flag::Text("userName", "Enter the user Name"),
        cli::Flag::Text("password", "Raw user password (used as-is, no encoding). Preferred over --secret."),
        cli::Flag::Text("secret", "Legacy: user password or key encoded in Base64 (prefer --password for a raw password)"),
        cli::Flag::Text("project", "Enter the project name under which the discovery data should be uploaded"),
        cli::Flag::Text("inventory",
                        "CSV for bulk discovery: osType,host,username,secret[,port] (secret = raw plaintext password or "
                        "path to a key file). When set, runs every host and overrides --node."),
        cli::Flag::Text("out-dir",
                        "Folder to store downloaded Windows discovery result files (default: the current directory). "
                        "Upload them later with 'kvctl discover upload --dirPath <folder>'."),
        cli::Flag::Bool("clean",
                        "Delete previous result-* files from the output folder before this run, so it holds only the "
                        "current run's results."),
    },
    .action = discoverLocal,
};

}  // namespace discover::offline
