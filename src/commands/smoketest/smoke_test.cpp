#include "commands/smoketest/smoke_test.hpp"

#include <cctype>
#include <strings.h>

#include "commands/smoketest/report.hpp"
#include "commands/smoketest/steps.hpp"
#include "base/console.hpp"
#include "base/json_util.hpp"
#include "appliance_api/session.hpp"
#include "base/strings.hpp"

namespace smoketest {
namespace {

// The latency stays 0 because nothing ran, and WARN keeps the row out of the failure count.
checkResult skipped(const char* step) { return {step, "WARN", "skipped (previous step failed)"}; }

}  // namespace

std::vector<cli::Flag> smokeTestFlags() {
  using cli::Flag;
  return {
      // Names it creates, not ones the appliance has.
      Flag::Text("project", "Project (wave) name — auto-created when the sample host is added", "smoke-test-project")
          .Hint(cli::ValueHint::None),
      Flag::Text("vault", "Sample password vault name to create", "smoke-test-vault").Hint(cli::ValueHint::None),
      Flag::Text("vault-username", "Username stored in the sample vault", "smoketest"),
      Flag::Text("vault-password", "Password stored in the sample vault", "Pilot@67890"),
      Flag::Text("host", "Sample host IP/hostname (a dummy DB record — it is never contacted)", "127.0.0.1"),
      Flag::Text("alias", "Sample host alias", "smoke-test-host"),
      Flag::Text("host-username", "Username for the sample host record", "smoketest"),
      Flag::Text("osType", "Sample host OS type (linux or windows)", "linux"),
      Flag::Text("connectionType", "Sample host connection type (ssh or winrm)", "ssh"),
      Flag::Int("port", "Sample host port", 22),
      Flag::Text("output", "Output format: table (default) or json", "table"),
      Flag::Bool("clean",
                 "After the test, delete the sample host and vault it created (the auto-created project is left, "
                 "as there is no delete-project API)"),
  };
}

cli::Result runSmokeTest(cli::Context& ctx) {
  appliance_api::ConfigRead config = appliance_api::ReadConfigJSON();
  if (!config.error.empty()) {
    base::Out("✗ Not logged in. Run 'kvctl login' before the smoke test.\n");
    return cli::Failed();
  }
  base::json doc = base::ParseJson(config.content);
  appliance_api::Headers session = appliance_api::DecodeHeaders(config.content);
  if (!doc.is_object() || session.server.empty() || session.token.empty()) {
    base::Out("✗ Login config is incomplete. Run 'kvctl login' again.\n");
    return cli::Failed();
  }
  base::Out("Running smoke test against " + session.server + "\n\n");

  std::vector<checkResult> rows;
  rows.push_back(checkAuth(session));
  if (rows.back().status == "FAIL") {
    for (const char* step : {kStepVault, kStepHost, kStepProjects, kStepHosts}) rows.push_back(skipped(step));
    return report(ctx, rows);
  }

  const std::string project = ctx.String("project");
  const std::string alias = ctx.String("alias");
  std::string vaultId;
  rows.push_back(
      ensureVault(session, ctx.String("vault"), ctx.String("vault-username"), ctx.String("vault-password"), vaultId));
  if (!vaultId.empty()) {
    nodeItem node;
    node.alias = alias;
    node.connectionType = ctx.String("connectionType");
    node.host = ctx.String("host");
    node.osType = base::Lower(ctx.String("osType"));
    node.port = ctx.Int("port");
    node.username = ctx.String("host-username");
    node.vaultId = vaultId;
    node.winrmSchemeIsSecure = strcasecmp(node.connectionType.c_str(), "winrm") == 0;
    rows.push_back(ensureHost(session, project, node));
  } else {
    rows.push_back({kStepHost, "FAIL", "no vault id available from step 2"});
  }
  rows.push_back(verifyProjectListed(session, project));
  rows.push_back(verifyHostListed(session, project, alias));
  if (ctx.Bool("clean")) {
    rows.push_back(cleanupHost(session, project, alias));
    rows.push_back(cleanupVault(session, ctx.String("vault")));
  }
  return report(ctx, rows);
}

extern const cli::CommandSpec kSmokeTest{
    .name = "smoke-test",
    .usage = "Prove a freshly installed appliance works: login, add sample vault, add sample host "
             "(creates a project), then list projects and hosts",
    .flags = smokeTestFlags(),
    .action = runSmokeTest,
};

}  // namespace smoketest
