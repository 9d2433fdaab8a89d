/*
 * Fills in the hint and choices of command flags from a table of rules, walking the whole command
 * tree. AnnotateValues starts at the root with an empty path; annotate handles the flags of one
 * command, then calls itself for each subcommand with the extended path. A flag that no rule
 * matches keeps what it had.
 */
#include "commands/value_hints.hpp"

#include <string>
#include <vector>

namespace commands {
namespace {

// Ties a flag to a hint and a fixed list of choices. A non-empty path must equal the whole command
// path, so a rule for "smoke-test" does not reach commands below it.
struct ValueRule {
  const char* path;  // command path without the program name; "" for every command
  const char* flag;
  cli::ValueHint hint;
  std::vector<std::string> choices;
};

// First match wins: the specific paths stand before the general names.
const std::vector<ValueRule>& valueRules() {
  using H = cli::ValueHint;
  static const std::vector<ValueRule> rules = {
      {"discover get error-logs", "output", H::File, {}},
      {"discover get error-logs", "log-dir", H::None, {}},  // a folder on the remote hosts
      {"discover local", "node", H::None, {}},              // a host, not an alias
      {"smoke-test", "project", H::None, {}},               // names it creates
      {"smoke-test", "vault", H::None, {}},
      {"vault delete", "name", H::Vault, {}},
      {"pellam convertYamlToHelm", "outputName", H::File, {}},
      {"", "output", H::None, {"json", "table"}},
      {"", "osType", H::None, {"linux", "windows"}},
      {"", "winrm-scheme", H::None, {"http", "https"}},
      {"eks get", "options", H::None, {"resources", "debug"}},
      {"", "fileName", H::File, {}},
      {"", "inventory", H::File, {}},
      {"", "yamlPath", H::File, {}},
      {"", "clusterConfig", H::File, {}},
      {"", "vault-creds", H::File, {}},
      {"", "sshkey", H::File, {}},
      {"", "krb5-config", H::File, {}},
      {"", "krb-ccache", H::File, {}},
      {"", "dirPath", H::File, {}},
      {"", "out-dir", H::Dir, {}},
      {"", "target-directory", H::Dir, {}},
      {"", "profileDirectory", H::Dir, {}},
      {"", "project", H::Project, {}},
      {"", "vault", H::Vault, {}},
      {"", "buildboxName", H::Vault, {}},
      {"", "credentialVault", H::Vault, {}},
      {"", "registryVaultName", H::Vault, {}},
      {"", "sshVaultName", H::Vault, {}},
      {"", "awsVaultName", H::Vault, {}},
      {"", "node", H::Node, {}},
      {"", "profileName", H::Profile, {}},
  };
  return rules;
}

void annotate(cli::Command& cmd, const std::string& path) {
  for (auto& f : cmd.flags) {
    for (const auto& r : valueRules()) {
      // For example, output on "discover get error-logs" takes the first rule and becomes a file,
      // while on every other command it falls through to the general rule with json and table.
      if (f.name != r.flag || (*r.path != '\0' && path != r.path)) continue;
      f.hint = r.hint;
      f.choices = r.choices;
      // Without the break a later general rule would overwrite the specific one.
      break;
    }
  }
  // The root adds no name of its own, so paths grow as "discover", "discover get", "discover get
  // error-logs".
  for (auto& sub : cmd.subcommands) annotate(*sub, path.empty() ? sub->name : path + " " + sub->name);
}

}  // namespace

void AnnotateValues(cli::Command& root) { annotate(root, ""); }

}  // namespace commands
