// The dry-run lines of one Windows host.
#include "commands/discover/errorlogs/windows_collect.hpp"
#include "commands/discover/errorlogs/windows_winrm.hpp"
#include "base/console.hpp"
#include "base/format.hpp"
#include "base/peer_text.hpp"

namespace discover::errorlogs {

void describeWindowsPlan(const target& t, const collectOpts& opts) {
  const windowsConfig& w = opts.win;
  // Hosts, realms and users may come from the appliance.
  base::Out(base::VisibleText(base::Sprintf("  transport : WinRM/Kerberos  %s://%s:%lld/wsman\n", windowsScheme(w).c_str(),
                          t.host.c_str(), static_cast<long long>(windowsPort(t, w)))));
  base::Out(base::VisibleText(base::Sprintf("  realm     : %s   user: %s\n",
                          w.realm.empty() ? "(unset - needs --win-realm or vault)" : w.realm.c_str(),
                          w.user.empty() ? "(unset - needs --win-user or vault)" : w.user.c_str())));
  base::Out(base::Sprintf("  krb5.conf : %s\n", w.krb5Config.empty()
                                                     ? "(unset - auto-filled from vault in --project mode, or --krb5-config)"
                                                     : w.krb5Config.c_str()));
  std::string credential = !w.ccache.empty()      ? "ccache " + w.ccache
                           : !w.password.empty() ? "password (--win-password)"
                                                 : "(none - will be SKIPPED: pass --win-password)";
  base::Out(base::Sprintf("  credential: %s\n", credential.c_str()));
  base::Out("  remote PowerShell (read-only): newest .kv-dis-* folder under base or C:\\Users,\n");
  base::Out(base::Sprintf("      then Get-Content -Tail %lld of every *.log / *.txt found in it\n",
                          static_cast<long long>(opts.tail)));
}

}  // namespace discover::errorlogs
