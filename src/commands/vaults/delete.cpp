#include "commands/vaults/delete.hpp"

#include "commands/vaults/lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/path_segment.hpp"
#include "appliance_api/session.hpp"

namespace vaults {

cli::Result deleteVault(cli::Context& ctx) {
  const std::string name = ctx.String("name");
  if (name.empty()) {
    base::Out("Invalid usage. Please supply a valid name\n");
    return cli::Reported();
  }
  // Names need not be unique across kinds: the one listed last is deleted.
  const GenericVault* match = nullptr;
  GetGenericVaults all = getGenericVaults();
  for (const auto& v : all.vaults) {
    if (v.name == name) match = &v;
  }
  if (match == nullptr) {
    return cli::NotFound("✗ Vault '" + name + "' not found; nothing was deleted.\n", cli::Std::Out);
  }
  // Without an id the DELETE would address the whole collection.
  if (match->_id.empty()) {
    base::Out("✗ Vault '" + name + "' has no id in the appliance's answer; nothing was deleted.\n");
    return cli::Reported();
  }
  appliance_api::Headers session = appliance_api::RequireSession();
  const appliance_api::HttpResponse response =
      appliance_api::ApplianceClient(session).Delete(appliance_api::kVault + base::EscapePathSegment(match->_id));
  appliance_api::PrintReindented(appliance_api::BodyOrAbort(response));
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kDelete{
    .name = "delete",
    .usage = "Delete vault",
    .flags = {cli::Flag::Text("name", "Enter vault name").Hint(cli::ValueHint::Vault)},
    .action = deleteVault,
};

}  // namespace vaults
