#include "commands/vaults/list.hpp"

#include "commands/vaults/records.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"
#include "core/table.hpp"
#include "core/peer_text.hpp"

namespace vaults {

cli::Result vaultList(cli::Context& ctx) {
  core::Headers session = core::RequireSession();
  // The id stays one path segment: it can name a vault, never another path or query.
  const core::Path path = core::api::kVault + core::EscapePathSegment(ctx.String("vaultId"));
  const core::ApplianceClient api(session);
  if (ctx.String("output") == "json") {
    const core::HttpResponse response = api.Get(path);
    if (!core::ReportMalformedGet(response)) {
      core::PrintReindentedOrKeepCompose(response.status, core::BodyOrAbort(response), api.Url(path));
    }
    return cli::Ok();
  }

  const std::string body =
      core::BodyOrAbort(api.Send({.path = path, .timeouts = core::timeouts::kLong, .json = false}));

  // A long listing: decoded as read, without a document.
  std::vector<std::vector<std::string>> rows;
  GetGenericVaults page;
  if (core::DecodeStrictRecord(body, page) && !page.vaults.empty()) {
    for (const auto& v : page.vaults) rows.push_back({v.name, v.type, v._id});
  } else {
    // One vault asked for by id; an empty page also lands here as one empty row.
    SingleVault v;
    if (!core::DecodeStrictRecord(body, v)) {
      core::Out(core::VisibleText(body) + "\n");
      return cli::Ok();
    }
    rows.push_back({v.name, v.type, v._id});
  }
  core::Out(core::RenderTable({"Name", "Type", "ID"}, rows));
  return cli::Ok();
}

extern const cli::CommandSpec kList{
    .name = "list",
    .usage = "list all vaults, to get single provide the flag vaultId",
    .flags = {
        cli::Flag::Text("vaultId", "Enter vault Id"),
        cli::Flag::Text("output", "Output format (table or json)"),
    },
    .action = vaultList,
};

}  // namespace vaults
