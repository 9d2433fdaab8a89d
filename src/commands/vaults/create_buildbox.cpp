// `vault create buildbox`: unlike the other kinds it normalises its values,
// resolves the SSH vault that reaches the machine and judges the HTTP status.
#include <string>

#include "commands/vaults/buildbox.hpp"
#include "commands/vaults/create.hpp"
#include "commands/vaults/lookups.hpp"
#include "commands/vaults/post_with_status.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/format.hpp"
#include "base/json_util.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace vaults {

// The names here are the keys vaultBuildbox reads back through ctx.String and ctx.Int, so a flag
// renamed here must be renamed there too.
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
  appliance_api::Headers session = appliance_api::RequireSession();

  base::ordered_json payload;
  payload["port"] = std::to_string(ctx.Int("port"));
  payload["host"] = ctx.String("host");
  // Not found: the lookup has said so, and the vault is created without one.
  payload["vaultId"] = resolveSSHVaultID(ctx.String("credentialVault"));
  payload["buildBoxUsername"] = ctx.String("username");
  payload["connectionType"] = normaliseConnectionType(ctx.String("connectionType"));
  payload["osType"] = normaliseOsType(ctx.String("osType"));

  base::Out("Creating buildbox vault...\n");
  StatusReply r =
      postRequestWithStatus(session, appliance_api::kVault, encodeVaultRecord(name, "buildBox", std::move(payload)));
  if (!r.error.empty()) {
    base::Out("Error: " + base::VisibleText(r.error) + "\n");
    return cli::Fail(r.error);
  }
  if (r.status < 200 || r.status > 299) {
    base::Out(base::Sprintf("✗ Failed to create buildbox vault (HTTP %ld)\n", r.status));
    if (!r.body.empty()) base::Out(base::VisibleText("Error details: " + r.body + "\n"));
    return r.status == 409 ? cli::AlreadyPresent() : cli::Reported();
  }
  base::Out(base::VisibleText(r.body.empty() ? std::string("✓ Buildbox vault created successfully\n") : r.body + "\n"));
  base::Out("\nNote: Validate the buildbox by using below command:\n"
            "      kvctl vault validate buildbox --buildboxName " + name + "\n"
            "                    OR\n"
            "      by visiting:\n"
            "      YELT → Settings → Vaults → Edit the buildbox vault →  Verify the details → Click on Validate&Save button\n"
            "\nTip: If Build Box Credentials don't appear in the dropdown,\n"
            "       toggle Container Type (e.g., Linux → Windows → Linux) to refresh.\n");
  return cli::Ok();
}

}  // namespace vaults
