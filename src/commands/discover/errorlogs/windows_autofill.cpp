// Completes the Windows settings from the project's Kerberos vault.
#include <memory>

#include "commands/discover/errorlogs/windows_collect.hpp"
#include "commands/discover/errorlogs/windows_krb5conf.hpp"
#include "commands/vaults/lookups.hpp"

namespace discover::errorlogs {

windowsAutofill autofillWindowsConfig(collectOpts& opts, const std::vector<target>& targets) {
  // Only the first Windows target with a vault ID is looked up, and its vault fills the settings
  // for the whole run.
  const target* first = nullptr;
  for (const target& t : targets) {
    if (t.osType == "windows" && !t.vaultID.empty()) {
      first = &t;
      break;
    }
  }
  auto nothing = [] {};
  if (first == nullptr) return {nothing, ""};

  vaults::KerberosVaultDetail v;
  std::string err = vaults::GetKerberosVaultByID(first->vaultID, v);
  if (!err.empty()) return {nothing, err};

  windowsConfig& w = opts.win;
  // Values already set win over the vault's.
  if (w.realm.empty()) w.realm = v.domainRealm;
  if (w.user.empty()) w.user = v.domainUsername;
  if (w.kdcIP.empty()) w.kdcIP = v.domainControllerIP;
  if (!w.krb5Config.empty() || v.kerberosConfig.empty()) return {nothing, ""};

  std::string error;
  // Shared ownership, because std::function needs a copyable callable and tempKrb5Conf can only be
  // moved.
  auto file = std::make_shared<tempKrb5Conf>(
      tempKrb5Conf::Write(ensureKrbTCP(pinKDCToIP(v.kerberosConfig, v.domainControllerIP)), error));
  if (!error.empty()) return {nothing, error};
  w.krb5Config = file->path();
  // The closure holds the last reference, so the file stays until cleanup is called or its last
  // copy is destroyed.
  return {[file] { file->Remove(); }, ""};
}

}  // namespace discover::errorlogs
