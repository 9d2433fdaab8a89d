#include "commands/discover/offline/linux_discovery.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "commands/discover/offline/local.hpp"
#include "commands/discover/offline/result_name.hpp"
#include "base/console.hpp"
#include "base/peer_text.hpp"
#include "net/host_address.hpp"
#include "net/ssh_client.hpp"

namespace discover::offline {
namespace {

// Text the remote output puts before the path of a finished archive.
constexpr std::string_view kMarker = "Discover data generated at";

// "host:port" split at its last colon; the port must be a number.
bool splitAddress(const std::string& address, std::string& host, int& port, std::string& error) {
  // Needs at least one colon, which the caller ensures. For example, [::1]:2222 gives host ::1 and
  // port 2222, while a bare ::1 is refused because the part before its last colon still contains
  // one.
  size_t colon = address.rfind(':');
  host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    error = "dial tcp: address " + address + ": too many colons in address";
    return false;
  }
  const std::string portText = address.substr(colon + 1);
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old value would look
  // like a bad port.
  errno = 0;
  long p = std::strtol(portText.c_str(), &end, 10);
  if (portText.empty() || *end != '\0' || errno != 0 || p < 0 || p > 65535) {
    error = "dial tcp: address " + address + ": invalid port";
    return false;
  }
  port = static_cast<int>(p);
  return true;
}

std::string joinPath(const std::string& folder, const std::string& name) {
  // Normalising works on the text alone and does not touch the disk. The name must be relative, as
  // an absolute one would replace the folder.
  return (std::filesystem::path(folder) / name).lexically_normal().string();
}

}  // namespace

// Only looks for both PEM boundary marks; whether the key can be used is checked separately before
// connecting.
bool isPrivateKeySecret(const std::string& secret) {
  return secret.find("--BEGIN") != std::string::npos && secret.find("--END") != std::string::npos;
}

std::vector<std::string> resultMarkerPaths(const std::string& output) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start <= output.size()) {
    size_t nl = output.find('\n', start);
    std::string line = output.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // The marker has 26 characters, so the path starts at index 27, after one separator. A line
    // with nothing beyond that separator is ignored.
    if (line.find(kMarker) != std::string::npos && line.size() > kMarker.size() + 1) {
      paths.push_back(line.substr(kMarker.size() + 1));
    }
    // The last line is examined even when it has no newline.
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return paths;
}

std::string offlineDiscoverLinuxSystem(const std::string& node, const std::string& user, const std::string& secret,
                                       const std::string& toolPath, const std::string& resultFolder) {
  net::SshConnectOptions opts;
  opts.user = user;
  if (isPrivateKeySecret(secret)) {
    base::PrintDebugLog({"SSH Key based secret detected for node: " + node});
    if (std::string problem = net::PrivateKeyProblem(secret); !problem.empty()) {
      base::PrintErrorLog({net::kInvalidPrivateKey + problem});
    }
    opts.auth = {net::SshAuthMethod::Key(secret)};
  } else {
    base::PrintDebugLog({"SSH password based secret detected for node: " + node});
    opts.auth = {net::SshAuthMethod::Password(secret)};
  }

  std::string address = node;
  if (!net::HasOwnPort(address)) {
    base::PrintDebugLog({"Defaulting to port 22 as specific port was not provided"});
    address = net::ShownAddress(address, 22);
  }
  base::PrintDebugLog({"Trying to connect to " + address});
  std::string error;
  if (!splitAddress(address, opts.host, opts.port, error)) base::PrintErrorLog({"unable to connect: ", error});

  net::SshClient ssh;
  error = ssh.Connect(opts);
  if (!error.empty()) base::PrintErrorLog({"unable to connect: ", error});
  base::PrintDebugLog({"SSH successful to " + address});

  // A host that stalls or talks without end has already lost its
  // connection: that ends the run, with the reason.
  auto stopIfCutOff = [&](const net::SshCommandResult& r) {
    if (r.kind == net::FailureKind::Timeout || r.kind == net::FailureKind::LocalResource) {
      base::PrintErrorLog({"offline discovery on", address, "failed:", r.error});
    }
  };
  std::string output;
  base::PrintDebugLog({"Creating korvel work directory {mkdir -p .korvel} on", address});
  net::SshCommandResult run = ssh.Run("mkdir -p .korvel");
  output += run.output;
  stopIfCutOff(run);
  if (!run.error.empty()) base::PrintDebugLog({run.error});

  base::PrintDebugLog({"Copying offline discovery tool to target system..."});
  error = ssh.ScpPut(toolPath, ".korvel/tools.tar.gz");
  base::PrintDebugLog({"Transferring: ", toolPath, "to ", address, "at .korvel/tools.tar.gz"});
  if (!error.empty()) base::Out(base::VisibleText("\nError while copying file  " + error + "\n"));

  base::PrintLog({"Triggering offline discovery on", address});
  base::PrintDebugLog({"Running command :", kLinuxDiscoveryCommand, "on", address});
  run = ssh.Run(kLinuxDiscoveryCommand);
  output += run.output;
  stopIfCutOff(run);
  if (!run.error.empty()) base::PrintDebugLog({run.error});

  makeResultFolder(resultFolder);  // a folder that cannot be made shows up as a missing result

  // Every announced name is checked before anything is copied: a host
  // cannot make us write outside the result folder or a dot file.
  const std::vector<std::string> remotes = resultMarkerPaths(output);
  for (const auto& remote : remotes) {
    const std::string n = remote.substr(remote.rfind('/') + 1);
    if (std::string problem = resultNameProblem(n, ".tar.gz"); !problem.empty()) {
      ssh.Close();
      base::PrintErrorLog({refusedResultName(n, address, problem)});
    }
  }
  std::optional<std::string> name;
  for (const auto& remote : remotes) {
    name = remote.substr(remote.rfind('/') + 1);
    base::PrintLog({"Offline discovery successful, downloading file to local system"});
    base::PrintDebugLog({"Offline discovery successful, file to upload is " + *name});
    // A failed copy shows up later as a missing result file.
    ssh.ScpGet(remote, joinPath(resultFolder, *name));
  }
  ssh.Close();
  if (name) return joinPath(resultFolder, *name);
  base::PrintLog({"Offline discovery produced no data on " + address +
                  " - check that the SSH user has passwordless sudo."});
  base::PrintDebugLog({"Remote discovery output was:\n" + output});
  return "";
}

}  // namespace discover::offline
