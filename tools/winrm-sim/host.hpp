#pragma once
// A stand-in Windows host for tests: WS-Management remote shells over
// HTTP(S) on 127.0.0.1, a local directory standing for drive C:, and the
// commands and PowerShell scripts kvctl sends, acted out on that directory.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "winrm-sim/authenticator.hpp"

namespace httplib {
class Server;
}

namespace winrmsim {

class Host;

struct ScriptRun {
  int exitCode = 0;
  std::string out;
  std::string err;
};

// Recognises one script shape and acts it out; nullopt when the script is
// not its own. `input` is everything the client sent on standard input.
using ScriptHandler =
    std::function<std::optional<ScriptRun>(const std::string& script, const std::string& input, Host& host)>;

// What the stand-in discovery tool does when run as `winkvtoolpy.exe prepareResult`.
struct ToolBehaviour {
  size_t resultSize = 4096;      // bytes of the result archive it writes
  bool relativePath = false;     // print DiscoveryData\... instead of the full path
  bool printPath = true;         // false: print no path at all
  std::string resultName = "result-winhost.zip";
};

struct HostOptions {
  std::string certFile, keyFile;        // both set: HTTPS, otherwise plain HTTP
  std::shared_ptr<Authenticator> auth;  // required
  std::string rootDir;                  // local directory standing for C:\ (drive C only)
  std::string profile = "C:\\Users\\op";
  ToolBehaviour tool;
};

struct ReceivedCommand {
  std::string commandLine;  // command and arguments joined by blanks
  std::string script;       // decoded -EncodedCommand text, empty for plain commands
  std::string input;        // standard input received
};

class Host {
 public:
  explicit Host(HostOptions options);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Serves on 127.0.0.1:port (0 picks a free one); returns the port or -1.
  int Start(int port = 0);
  void Stop();
  int port() const { return port_; }
  std::string Url() const;  // scheme://127.0.0.1:port/wsman

  // Extra script shapes, tried before the built-in ones.
  void AddScript(ScriptHandler handler);

  // The local path standing for a Windows path on drive C; empty when the
  // path is not on C: or would leave the root.
  std::string LocalPath(const std::string& windowsPath) const;
  const HostOptions& options() const { return options_; }

  std::vector<ReceivedCommand> Commands() const;
  int OpenShells() const;        // created and not yet deleted
  size_t LargestEnvelope() const;  // bytes of the largest request envelope seen
  size_t Requests() const;         // HTTP requests to /wsman, refused ones included

  struct Impl;

 private:
  HostOptions options_;
  std::unique_ptr<httplib::Server> server_;
  std::unique_ptr<Impl> impl_;
  std::thread thread_;
  int port_ = -1;
};

}  // namespace winrmsim
