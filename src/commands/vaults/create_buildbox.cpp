// `vault create buildbox`: unlike the other kinds it normalises its values,
// resolves the SSH vault that reaches the machine and judges the HTTP status.
#include <string>

#include "commands/vaults/buildbox.hpp"
#include "commands/vaults/create.hpp"
#include "commands/vaults/lookups.hpp"
#include "commands/vaults/post_with_status.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/format.hpp"
#include "core/json_util.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace vaults {

std::vector<cli::Flag> buildboxFlags() {
  return {
      cli::Flag::Text("vaultname", "Provide buildbox name"),
      cli::Flag::Int("port", "Provide port for buildbox", 0),
      cli::Flag::Text("host", "Provide host_ip or url for the buildbox"),
      cli::Flag::Text("credentialVault", "Provide SSH vault name or ID to be used for connecting to the buildbox"),
      cli::Flag::Text("username", "Username of the buildbox"),
      cli::Flag::Text("osType", "provide OS type"),
      cli::Flag::Text("connectionType", "provide connection type"),
  };
}

cli::Result vaultBuildbox(cli::Context& ctx) {
  const std::string name = ctx.String("vaultname");
  if (!haveVaultName(name)) return cli::Reported();
  core::Headers session = core::RequireSession();

  core::ordered_json payload;
  payload["port"] = std::to_string(ctx.Int("port"));
  payload["host"] = ctx.String("host");
  // Not found: the lookup has said so, and the vault is created without one.
  payload["vaultId"] = resolveSSHVaultID(ctx.String("credentialVault"));
  payload["buildBoxUsername"] = ctx.String("username");
  payload["connectionType"] = normaliseConnectionType(ctx.String("connectionType"));
  payload["osType"] = normaliseOsType(ctx.String("osType"));

  core::Out("Creating buildbox vault...\n");
  StatusReply r =
      postRequestWithStatus(session, core::api::kVault, encodeVaultRecord(name, "buildBox", std::move(payload)));
  if (!r.error.empty()) {
    core::Out("Error: " + core::VisibleText(r.error) + "\n");
    return cli::Fail(r.error);
  }
  if (r.status < 200 || r.status > 299) {
    core::Out(core::Sprintf("✗ Failed to create buildbox vault (HTTP %ld)\n", r.status));
    if (!r.body.empty()) core::Out(core::VisibleText("Error details: " + r.body + "\n"));
    return r.status == 409 ? cli::AlreadyPresent() : cli::Reported();
  }
  core::Out(core::VisibleText(r.body.empty() ? std::string("✓ Buildbox vault created successfully\n") : r.body + "\n"));
  core::Out("\nNote: Validate the buildbox by using below command:\n"
            "      kvctl vault validate buildbox --buildboxName " + name + "\n"
            "                    OR\n"
            "      by visiting:\n"
            "      YELT → Settings → Vaults → Edit the buildbox vault →  Verify the details → Click on Validate&Save button\n"
            "\nTip: If Build Box Credentials don't appear in the dropdown,\n"
            "       toggle Container Type (e.g., Linux → Windows → Linux) to refresh.\n");
  return cli::Ok();
}

}  // namespace vaults
