#pragma once
// SSH credentials: the vault-credentials file, private keys, the fallback
// credential and the password prompts.
#include <map>
#include <optional>
#include <string>

#include "commands/discover/errorlogs/records.hpp"

namespace discover::errorlogs {

struct credentialRead {
  credential cred;
  std::string error;  // empty on success
};

// One public-key method from an unencrypted private key file.
credentialRead keyCredential(const std::string& path);

// A credential for one secret of the vault-credentials file.
credentialRead buildCredential(const std::string& secret);

struct vaultCredsRead {
  std::map<std::string, credential> creds;  // lower-cased vault -> credential
  std::string error;
};
vaultCredsRead readVaultCreds(const std::string& path);

struct globalCredRead {
  std::optional<credential> cred;
  std::string error;
};
// From --sshkey and --password; either may be empty.
globalCredRead buildGlobalCred(const std::string& keyPath, const std::string& password);

credential passwordCredential(const std::string& password);

// Prompts on stderr, reads with echo off; empty on a read error.
std::string promptPassword(const std::string& prompt);

// Asks for the Linux and Windows passwords that nothing else supplied,
// only when stdin is a terminal.
void promptForMissingPasswords(collectOpts& opts, int linuxCount, int windowsCount);

}  // namespace discover::errorlogs
