// `vault validate buildbox`: reads a buildbox vault's stored settings back
// and asks the appliance to check the machine; the outcome shows in the portal.
#include "commands/vaults/validate_buildbox.hpp"

#include "commands/vaults/buildbox.hpp"
#include "commands/vaults/lookups.hpp"
#include "commands/vaults/post_with_status.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/format.hpp"
#include "base/json_util.hpp"
#include "base/path_segment.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace vaults {

cli::Result validateVault(cli::Context& ctx) {
  const std::string name = ctx.String("buildboxName");
  if (name.empty()) {
    base::Out("Usage: kvctl vault validate buildbox --buildboxName=<name>\n");
    return cli::Reported();
  }
  appliance_api::Headers session = appliance_api::RequireSession();

  std::string id;
  bool found = false;
  for (const auto& v : getGenericVaults().vaults) {
    if (v.name == name && v.type == "buildBox") {
      id = v._id;
      found = true;
      break;
    }
  }
  if (!found) {
    return cli::NotFound("✗ Buildbox vault '" + name + "' not found.\n", cli::Std::Out);
  }
  // Mismatched members stay empty or 0 (a port stored as text is sent as "0").
  auto stored = base::DecodeRecord<buildBoxVaultDetail>(base::ParseJson(base::PrettyOrEmpty(
      appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).Get(appliance_api::kVault + base::EscapePathSegment(id))))));

  base::ordered_json request;
  request["host"] = stored.host;
  request["port"] = std::to_string(stored.port);
  request["vaultId"] = stored.vaultId;
  request["osType"] = normaliseOsType(stored.osType);
  request["connectionType"] = normaliseConnectionType(stored.connectionType);
  request["username"] = stored.buildBoxUsername;
  request["id"] = id;
  request["name"] = name;
  request["type"] = "buildBox";

  base::Out("Validating buildbox connection...\n");
  StatusReply r = postRequestWithStatus(session, appliance_api::kValidateBuildBox, base::EncodeJson(request));
  if (!r.error.empty()) {
    base::Out("Error: " + base::VisibleText(r.error) + "\n");
    return cli::Fail(r.error);
  }
  if (r.status < 200 || r.status > 299) {
    base::Out(base::Sprintf("✗ Validation failed (HTTP %ld)\n", r.status));
    if (!r.body.empty()) base::Out(base::VisibleText("Error details: " + r.body + "\n"));
    return cli::Reported();
  }
  base::Out(base::VisibleText(r.body.empty() ? std::string("✓ Validation triggered successfully\n") : r.body + "\n"));
  base::Out("\nNote: Check the status of validation of buildbox by visiting:\n"
            "  YELT → Settings → Vaults → Click on the logs icon in the buildbox row.\n");
  return cli::Ok();
}

extern const cli::CommandSpec kValidateBuildbox{
    .name = "buildbox",
    .usage = "validate buildbox",
    .flags = {cli::Flag::Text("buildboxName", "Name of the buildbox vault to validate")},
    .action = validateVault,
};

}  // namespace vaults
