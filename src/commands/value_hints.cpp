#include "commands/value_hints.hpp"

#include <string>
#include <vector>

namespace commands {
namespace {

struct NameDefault {
  const char* flag;
  cli::ValueHint hint;
  std::vector<std::string> choices;
};

// What a flag of this name holds in every command that has one; a flag
// that says otherwise does so in its own definition.
const std::vector<NameDefault>& nameDefaults() {
  using H = cli::ValueHint;
  static const std::vector<NameDefault> defaults = {
      {"output", H::None, {"json", "table"}},
      {"osType", H::None, {"linux", "windows"}},
      {"winrm-scheme", H::None, {"http", "https"}},
      {"fileName", H::File, {}},
      {"inventory", H::File, {}},
      {"yamlPath", H::File, {}},
      {"clusterConfig", H::File, {}},
      {"vault-creds", H::File, {}},
      {"sshkey", H::File, {}},
      {"krb5-config", H::File, {}},
      {"krb-ccache", H::File, {}},
      {"dirPath", H::File, {}},
      {"out-dir", H::Dir, {}},
      {"target-directory", H::Dir, {}},
      {"profileDirectory", H::Dir, {}},
      {"project", H::Project, {}},
      {"vault", H::Vault, {}},
      {"buildboxName", H::Vault, {}},
      {"credentialVault", H::Vault, {}},
      {"registryVaultName", H::Vault, {}},
      {"sshVaultName", H::Vault, {}},
      {"awsVaultName", H::Vault, {}},
      {"node", H::Node, {}},
      {"profileName", H::Profile, {}},
  };
  return defaults;
}

void annotate(cli::Command& cmd) {
  for (auto& f : cmd.flags) {
    if (f.hintGiven) continue;
    for (const auto& d : nameDefaults()) {
      if (f.name != d.flag) continue;
      f.hint = d.hint;
      f.choices = d.choices;
      break;
    }
  }
  for (auto& sub : cmd.subcommands) annotate(*sub);
}

}  // namespace

void AnnotateValues(cli::Command& root) { annotate(root); }

}  // namespace commands
