#include "commands/vaults/list.hpp"

#include "commands/vaults/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/path_segment.hpp"
#include "appliance_api/rest.hpp"
#include "appliance_api/session.hpp"
#include "base/table.hpp"
#include "base/peer_text.hpp"

namespace vaults {

cli::Result vaultList(cli::Context& ctx) {
  appliance_api::Headers session = appliance_api::RequireSession();
  // The id stays one path segment: it can name a vault, never another path or query.
  const appliance_api::Path path = appliance_api::kVault + base::EscapePathSegment(ctx.String("vaultId"));
  const appliance_api::ApplianceClient api(session);
  if (ctx.String("output") == "json") {
    const appliance_api::HttpResponse response = api.Get(path);
    if (!appliance_api::ReportMalformedGet(response)) {
      appliance_api::PrintReindentedOrKeepCompose(response.status, appliance_api::BodyOrAbort(response), api.Url(path));
    }
    return cli::Ok();
  }

  const std::string body =
      appliance_api::BodyOrAbort(api.Send({.path = path, .timeouts = appliance_api::timeouts::kLong, .json = false}));

  // A long listing: decoded as read, without a document.
  std::vector<std::vector<std::string>> rows;
  GetGenericVaults page;
  if (base::DecodeStrictRecord(body, page) && !page.vaults.empty()) {
    for (const auto& v : page.vaults) rows.push_back({v.name, v.type, v._id});
  } else {
    // One vault asked for by id; an empty page also lands here as one empty row.
    SingleVault v;
    if (!base::DecodeStrictRecord(body, v)) {
      base::Out(base::VisibleText(body) + "\n");
      return cli::Ok();
    }
    rows.push_back({v.name, v.type, v._id});
  }
  base::Out(base::RenderTable({"Name", "Type", "ID"}, rows));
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
