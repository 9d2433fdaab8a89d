#include "commands/discover/errorlogs/credentials.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "commands/discover/errorlogs/text.hpp"
#include "base/console.hpp"
#include "base/files.hpp"
#include "base/format.hpp"
#include "base/terminal.hpp"
#include "net/ssh_client.hpp"
#include "base/strings.hpp"

namespace discover::errorlogs {

credential passwordCredential(const std::string& password) {
  return {{{authMethod::Kind::Password, password}}, "password"};
}

credentialRead keyCredential(const std::string& path) {
  base::FileRead file = base::ReadWholeFile(path);
  if (!file.error.empty()) return {{}, "could not read key " + base::Quote(path) + ": " + file.error};
  std::string problem = net::PrivateKeyProblem(file.content);
  if (!problem.empty()) return {{}, "invalid private key " + base::Quote(path) + ": " + problem};
  return {{{{authMethod::Kind::PublicKey, std::move(file.content)}}, "key:" + path}, ""};
}

credentialRead buildCredential(const std::string& secret) {
  auto rest = [&](size_t n) { return base::TrimSpace(std::string_view(secret).substr(n)); };
  if (secret.starts_with("key:")) return keyCredential(rest(4));
  if (secret.starts_with("pass:")) return {passwordCredential(rest(5)), ""};
  if (secret.starts_with("password:")) return {passwordCredential(rest(9)), ""};
  struct stat st{};
  if (stat(secret.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return keyCredential(secret);
  return {passwordCredential(secret), ""};
}

vaultCredsRead readVaultCreds(const std::string& path) {
  base::FileRead file = base::ReadWholeFile(path);
  if (!file.error.empty()) return {{}, "could not read vault-creds " + base::Quote(path) + ": " + file.error};
  vaultCredsRead out;
  size_t pos = 0;
  int number = 0;
  while (pos <= file.content.size()) {
    size_t nl = file.content.find('\n', pos);
    if (nl == std::string::npos) nl = file.content.size();
    std::string line = base::TrimSpace(std::string_view(file.content).substr(pos, nl - pos));
    pos = nl + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    size_t cut = line.find_first_of("=:,");
    if (cut == std::string::npos) {
      return {{}, base::Sprintf("vault-creds line %d: expected '<vault> = <secret>', got ", number) +
                      base::Quote(line)};
    }
    std::string vault = base::TrimSpace(std::string_view(line).substr(0, cut));
    std::string secret = base::TrimSpace(std::string_view(line).substr(cut + 1));
    if (vault.empty() || secret.empty()) {
      return {{}, base::Sprintf("vault-creds line %d: empty vault or secret", number)};
    }
    credentialRead c = buildCredential(secret);
    if (!c.error.empty()) {
      return {{}, base::Sprintf("vault-creds line %d (vault ", number) + base::Quote(vault) + "): " + c.error};
    }
    out.creds[base::Lower(vault)] = std::move(c.cred);
  }
  if (out.creds.empty()) return {{}, "vault-creds " + base::Quote(path) + " has no entries"};
  return out;
}

globalCredRead buildGlobalCred(const std::string& keyPath, const std::string& password) {
  if (!keyPath.empty()) {
    credentialRead c = keyCredential(keyPath);
    if (!c.error.empty()) return {std::nullopt, c.error};
    if (!password.empty()) {
      // Added after the key, so the key stays first in the list of methods.
      c.cred.auth.push_back({authMethod::Kind::Password, password});
      c.cred.label += "+password";
    }
    return {std::move(c.cred), ""};
  }
  if (!password.empty()) return {passwordCredential(password), ""};
  // No credential and no error: having no fallback is a valid state.
  return {std::nullopt, ""};
}

std::optional<credential> collectOpts::authFor(const target& t) const {
  for (const std::string* candidate : {&t.vault, &t.vaultID}) {
    std::string key = base::Lower(base::TrimSpace(*candidate));
    if (key.empty()) continue;
    auto it = credByVault.find(key);
    if (it != credByVault.end()) return it->second;
  }
  return globalCred;
}

std::string promptPassword(const std::string& prompt) {
  std::string line;
  bool ok = base::ReadLineNoEcho(prompt, line, stderr);
  base::Err("\n");
  if (!ok) return "";
  return base::TrimSpace(line);
}

void promptForMissingPasswords(collectOpts& opts, int linuxCount, int windowsCount) {
  if (!base::StdinIsTerminal()) return;
  if (linuxCount > 0 && opts.credByVault.empty() && !opts.globalCred) {
    std::string pw = promptPassword("Linux SSH password (all Linux hosts): ");
    if (!pw.empty()) opts.globalCred = passwordCredential(pw);
  }
  if (opts.win.enabled && windowsCount >= 1 && opts.win.password.empty() && opts.win.ccache.empty()) {
    opts.win.password = promptPassword("Windows domain password (all Windows hosts, blank to skip): ");
  }
}

}  // namespace discover::errorlogs
