// `vault validate buildbox`: reads a buildbox vault's stored settings back
// and asks the appliance to check the machine; the outcome shows in the portal.
#include "commands/vaults/validate_buildbox.hpp"

#include "commands/vaults/buildbox.hpp"
#include "commands/vaults/lookups.hpp"
#include "commands/vaults/post_with_status.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/format.hpp"
#include "core/json_util.hpp"
#include "core/path_segment.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace vaults {

cli::Result validateVault(cli::Context& ctx) {
  const std::string name = ctx.String("buildboxName");
  if (name.empty()) {
    core::Out("Usage: kvctl vault validate buildbox --buildboxName=<name>\n");
    return cli::Reported();
  }
  core::Headers session = core::RequireSession();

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
  auto stored = core::DecodeRecord<buildBoxVaultDetail>(core::ParseJson(core::PrettyOrEmpty(
      core::BodyOrAbort(core::ApplianceClient(session).Get(core::api::kVault + core::EscapePathSegment(id))))));

  core::ordered_json request;
  request["host"] = stored.host;
  request["port"] = std::to_string(stored.port);
  request["vaultId"] = stored.vaultId;
  request["osType"] = normaliseOsType(stored.osType);
  request["connectionType"] = normaliseConnectionType(stored.connectionType);
  request["username"] = stored.buildBoxUsername;
  request["id"] = id;
  request["name"] = name;
  request["type"] = "buildBox";

  core::Out("Validating buildbox connection...\n");
  StatusReply r = postRequestWithStatus(session, core::api::kValidateBuildBox, core::EncodeJson(request));
  if (!r.error.empty()) {
    core::Out("Error: " + core::VisibleText(r.error) + "\n");
    return cli::Fail(r.error);
  }
  if (r.status < 200 || r.status > 299) {
    core::Out(core::Sprintf("✗ Validation failed (HTTP %ld)\n", r.status));
    if (!r.body.empty()) core::Out(core::VisibleText("Error details: " + r.body + "\n"));
    return cli::Reported();
  }
  core::Out(core::VisibleText(r.body.empty() ? std::string("✓ Validation triggered successfully\n") : r.body + "\n"));
  core::Out("\nNote: Check the status of validation of buildbox by visiting:\n"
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
