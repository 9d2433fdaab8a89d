#include "commands/discover/errorlogs/windows_winrm.hpp"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>

#include "commands/discover/errorlogs/windows_diagnose.hpp"
#include "base/tls_verify.hpp"
#include "net/kerberos/negotiate_transport.hpp"
#include "net/winrm/client.hpp"

namespace discover::errorlogs {

// Zero means unset at both levels: a host port of 5985 beats an option of 5986.
int64_t windowsPort(const target& t, const windowsConfig& win) {
  if (t.port != 0) return t.port;
  if (win.port != 0) return win.port;
  return 5986;
}

std::string windowsScheme(const windowsConfig& win) { return win.scheme.empty() ? "https" : win.scheme; }

// "FILE:/tmp/krb5cc_0" becomes "/tmp/krb5cc_0"; text without that exact prefix is returned
// unchanged.
std::string ccachePath(const std::string& ccache) {
  return ccache.starts_with("FILE:") ? ccache.substr(5) : ccache;
}

psOutcome winrmRunPS(const std::string& script, const target& t, const collectOpts& opts,
                     const std::function<void(std::string_view)>& onOut) {
  const windowsConfig& win = opts.win;
  net::kerberos::NegotiateOptions o;
  o.host = t.host;
  o.port = static_cast<int>(windowsPort(t, win));
  o.https = strcasecmp(windowsScheme(win).c_str(), "https") == 0;
  o.verifyTls = base::TlsVerifyEnabled();
  o.timeoutSeconds = 60;
  o.deadline = std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(opts.workTimeout());
  o.login.user = win.user;
  o.login.realm = win.realm;
  o.login.password = win.password;
  o.login.krb5Config = win.krb5Config;
  o.login.ccache = ccachePath(win.ccache);

  std::unique_ptr<net::winrm::Client> client;
  try {
    auto transport = std::make_unique<net::kerberos::NegotiateTransport>(o);
    std::string url = transport->Url();
    client = std::make_unique<net::winrm::Client>(url, std::move(transport), net::winrm::ShellOptions{});
  } catch (const std::exception& e) {
    return {"", kStatusError, std::string("WinRM/Kerberos client init: ") + e.what()};
  }
  try {
    net::winrm::CommandResult r = client->RunPS(script, "", onOut);
    return {r.out, kStatusOK, ""};
  } catch (const net::TransportError& e) {
    return {"", classifyWinRMError(e.kind), std::string("WinRM/Kerberos error: ") + e.what()};
  } catch (const std::exception& e) {
    return {"", kStatusError, std::string("WinRM/Kerberos error: ") + e.what()};
  }
}

}  // namespace discover::errorlogs
