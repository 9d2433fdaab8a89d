#include "commands/discover/offline/windows_discovery.hpp"

#include "commands/discover/offline/local.hpp"
#include "commands/discover/offline/result_name.hpp"
#include "commands/discover/offline/result_path.hpp"
#include "commands/discover/offline/winrm_exec.hpp"
#include "commands/discover/offline/winrm_transfer.hpp"
#include "base/console.hpp"
#include "base/format.hpp"
#include "net/winrm/encoding.hpp"
#include "base/strings.hpp"

namespace discover::offline {
std::string offlineDiscoverWindowsSystem(const std::string& node, const std::string& user,
                                         const std::string& password, const std::string& resultFolder,
                                         const std::string& zipPath, std::string& error) {
  auto home = execWinRmCommand(node, user, password, "echo %USERPROFILE%");
  if (home.exitCode != 0) {
    error = base::Sprintf("could not resolve remote home directory on %s: %s", node.c_str(),
                          base::TrimSpace(home.err).c_str());
    return "";
  }
  const std::string profile = base::TrimSpace(home.out);
  base::PrintDebugLog({"Remote user home: " + profile});

  const std::string work = profile + "\\korvel";
  const std::string tool = work + "\\winkvtoolpy.exe";
  const std::string w = net::winrm::PsLiteral(work), t = net::winrm::PsLiteral(tool);

  auto made = winrmPS(node, user, password,
                      "if (Test-Path -LiteralPath " + w + ") { 'EXISTS' } else { New-Item -ItemType Directory "
                      "-Force -Path " + w + " | Out-Null; 'CREATED' }");
  if (made.out.find("CREATED") != std::string::npos) {
    base::PrintLog({"Created working folder " + work + " on " + node});
  } else {
    base::PrintDebugLog({"Working folder already present: " + work});
  }

  auto found = winrmPS(node, user, password, "if (Test-Path -LiteralPath " + t + ") { 'YES' } else { 'NO' }");
  if (found.out.find("YES") != std::string::npos) {
    base::PrintDebugLog({"Found winkvtoolpy.exe at " + tool});
  } else {
    base::PrintLog({"winkvtoolpy.exe not found on " + node + "; copying winkvtoolpy.zip to the host and unzipping ..."});
    std::string err = ensureToolOnHost(node, user, password, zipPath, work, tool);
    if (!err.empty()) {
      error = base::Sprintf("failed to place winkvtoolpy.exe on %s: %s", node.c_str(), err.c_str());
      return "";
    }
    base::PrintLog({"winkvtoolpy.exe is ready at " + tool});
  }

  base::PrintLog({"Triggering offline discovery on", node});
  auto discover = winrmPS(node, user, password,
                          "Set-Location -LiteralPath " + w + "; & " + t + " discover offline 2>&1 | Out-String");
  base::PrintDebugLog({"discover offline output:\n" + discover.out});
  auto prepare = winrmPS(node, user, password,
                         "Set-Location -LiteralPath " + w + "; & " + t + " prepareResult 2>&1 | Out-String");
  base::PrintDebugLog({"prepareResult output:\n" + prepare.out});

  const std::string remote = parseWindowsResultPath(prepare.out, work);
  if (remote.empty()) {
    base::PrintLog({"Offline discovery produced no result file on " + node +
                    " - check the discovery output (run with KV_DEBUG=true)."});
    error = base::Sprintf("no result file produced on %s", node.c_str());
    return "";
  }
  base::PrintDebugLog({"Remote result file: " + remote});
  const std::string name = remote.substr(remote.find_last_of("\\/") + 1);
  if (std::string problem = resultNameProblem(name, ".zip"); !problem.empty()) {
    error = refusedResultName(name, node, problem);
    return "";
  }
  if (std::string err = makeResultFolder(resultFolder); !err.empty()) {
    error = base::Sprintf("failed to download result from %s: %s", node.c_str(), err.c_str());
    return "";
  }
  const std::string local = resultFolder + "/" + name;
  base::PrintLog({"Downloading result", name, "from", node});
  if (std::string err = winrmDownloadFile(node, user, password, remote, local); !err.empty()) {
    error = base::Sprintf("failed to download result from %s: %s", node.c_str(), err.c_str());
    return "";
  }
  return local;
}

}  // namespace discover::offline
