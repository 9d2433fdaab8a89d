#include "commands/vaults/delete.hpp"

#include "commands/vaults/lookups.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/session.hpp"

namespace vaults {

cli::Result deleteVault(cli::Context& ctx) {
  const std::string name = ctx.String("name");
  if (name.empty()) {
    core::Out("Invalid usage. Please supply a valid name\n");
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
    core::Out("✗ Vault '" + name + "' has no id in the appliance's answer; nothing was deleted.\n");
    return cli::Reported();
  }
  core::Headers session = core::RequireSession();
  const core::HttpResponse response =
      core::ApplianceClient(session).Delete(core::api::kVault + core::EscapePathSegment(match->_id));
  core::PrintReindented(core::BodyOrAbort(response));
  return core::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kDelete{
    .name = "delete",
    .usage = "Delete vault",
    .flags = {cli::Flag::Text("name", "Enter vault name").Hint(cli::ValueHint::Vault)},
    .action = deleteVault,
};

}  // namespace vaults
