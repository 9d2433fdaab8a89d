#include "commands/vaults/list.hpp"

#include <chrono>

#include "commands/vaults/decode.hpp"
#include "commands/vaults/lookups.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/path_segment.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"
#include "core/table.hpp"
#include "core/peer_text.hpp"

namespace vaults {

struct SingleVault {
  std::string name, type, _id;
};

template <class V>
void Fields(V& v, SingleVault& s) {
  v("name", s.name);
  v("type", s.type);
  v("_id", s._id);
}

std::vector<cli::Flag> listFlags() {
  return {
      cli::Flag::Text("vaultId", "Enter vault Id"),
      cli::Flag::Text("output", "Output format (table or json)"),
  };
}

cli::Result vaultList(cli::Context& ctx) {
  core::Headers session = core::RequireSession();
  // The id stays one path segment: it can name a vault, never another path or query.
  const std::string url = session.server + core::Endpoint("VAULT") + core::EscapePathSegment(ctx.String("vaultId"));
  if (ctx.String("output") == "json") {
    core::GetRequest(url, session.token);
    return cli::Ok();
  }

  core::HttpRequest req;
  req.url = url;
  req.headers = {{"token", session.token}};
  req.connectTimeout = std::chrono::seconds(60);  // only the overall bound applies
  req.overallTimeout = std::chrono::seconds(60);
  core::HttpResponse res = core::Send(req);
  if (!res.ok()) return cli::Fail(res.error);

  // A long listing: decoded as read, without a document.
  std::vector<std::vector<std::string>> rows;
  auto page = core::ReadStrict<GetGenericVaults>(res.body);
  if (page && !page->vaults.empty()) {
    for (const auto& v : page->vaults) rows.push_back({v.name, v.type, v._id});
  } else {
    // One vault asked for by id; an empty page also lands here as one empty row.
    auto v = core::ReadStrict<SingleVault>(res.body);
    if (!v) {
      core::Out(core::VisibleText(res.body) + "\n");
      return cli::Ok();
    }
    rows.push_back({v->name, v->type, v->_id});
  }
  core::Out(core::RenderTable({"Name", "Type", "ID"}, rows));
  return cli::Ok();
}

}  // namespace vaults
