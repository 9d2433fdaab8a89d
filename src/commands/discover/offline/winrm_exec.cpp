#include "commands/discover/offline/winrm_exec.hpp"

#include <cstdlib>
#include <stdexcept>

#include "base/console.hpp"
#include "base/format.hpp"
#include "net/winrm/basic_transport.hpp"
#include "net/winrm/encoding.hpp"

namespace discover::offline {

int winrmPort() {
  const char* v = std::getenv("KV_WINRM_PORT");
  if (v == nullptr || *v == '\0') return 5986;
  char* end = nullptr;
  long p = std::strtol(v, &end, 10);
  // Text left after the digits, or a port outside 1 to 65535, falls back to the default: "5985"
  // gives 5985, while "5985x" and "70000" give 5986.
  return (*end == '\0' && p > 0 && p < 65536) ? static_cast<int>(p) : 5986;
}

std::unique_ptr<net::winrm::Client> newWinrmClient(const std::string& host, const std::string& user,
                                                   const std::string& password, std::string& error) {
  std::string url = base::Sprintf("%s://%s:%d/wsman", "https", host.c_str(), winrmPort());
  try {
    auto transport = std::make_unique<net::winrm::BasicTransport>(url, user, password);
    return std::make_unique<net::winrm::Client>(url, std::move(transport));
  } catch (const std::exception& e) {
    error = e.what();
    return nullptr;
  }
}

net::winrm::CommandResult execWinRmCommand(const std::string& host, const std::string& user,
                                           const std::string& password, const std::string& command) {
  std::string error;
  auto client = newWinrmClient(host, user, password, error);
  if (!client) base::PrintErrorLog({error});
  try {
    return client->Run(command);
  } catch (const std::exception& e) {
    base::PrintErrorLog({e.what()});
  }
}

std::string winrmPSCommandLine(const std::string& script) {
  return net::winrm::EncodedCommandLine("powershell -NoProfile -NonInteractive -EncodedCommand ", script);
}

net::winrm::CommandResult winrmPS(const std::string& host, const std::string& user, const std::string& password,
                                  const std::string& script) {
  return execWinRmCommand(host, user, password, winrmPSCommandLine(script));
}

}  // namespace discover::offline
