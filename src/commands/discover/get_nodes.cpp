#include "commands/discover/get_nodes.hpp"

#include "commands/discover/inventory_lookups.hpp"
#include "base/console.hpp"
#include "base/json_pretty.hpp"
#include "appliance_api/session.hpp"
#include "base/table.hpp"

namespace discover {

namespace {
constexpr size_t kNodeJsonFlushAt = size_t{1} << 16;
}  // namespace

cli::Result showNodeList(cli::Context& ctx) {
  std::string project = ctx.String("project");
  if (project.empty()) {
    base::Out("Please provide a project name. Usage: kvctl discover get nodes --project=<project-name>\n");
    return cli::Reported();
  }
  const appliance_api::Headers session = appliance_api::RequireSession();
  NodeList head;
  if (ctx.String("output") == "json") {
    std::string body = GetNodesAnswer(project, session);
    // Written as the nodes are read: the answer is the only large buffer.
    base::PrettyWriter w;
    bool any = false;
    StreamNodeList(body, head, [&](Node&& n) {
      if (!head.status) return;
      if (!any) w.BeginArray();
      any = true;
      WriteNode(w, n);
      if (w.Text().size() >= kNodeJsonFlushAt) {
        base::Out(w.Text());
        w.Clear();
      }
    });
    if (!head.status) {
      base::Err("No nodes found in project " + project + "\n");
      return cli::Reported();
    }
    if (!head.data) {
      base::Out("null");
    } else if (!any) {
      base::Out("[]");
    } else {
      w.EndArray();
      base::Out(w.Text());
    }
    return cli::Ok();
  }
  // Read as the answer arrives: only the rows are kept, not the answer.
  base::TableRows rows;
  NodeListReader reader([&] { rows.Clear(); }, [&](Node&& n) {
    rows.Add({n.alias, n.host, n.connectionCheckStatus, n.prerequisitesCheckStatus, n.status,
              base::FormatDateTimeZone(n.discoveryStartTime)});
  }, true);
  const appliance_api::BodyStream stream{[&] {
                                           rows.Clear();
                                           reader.Begin();
                                         },
                                         [&](const char* data, size_t size) { reader.Take({data, size}); },
                                         // A node takes tens of bytes of the answer and gives six cells
                                         // and a few dozen bytes of text: room by the answer's size
                                         // (address space, not memory) is rarely outgrown.
                                         [&](size_t declared) { rows.Reserve(declared, declared / 8); }};
  StreamNodesAnswer(project, session, stream);
  reader.End(head);
  if (!head.status) {
    base::Err("No nodes found in project " + project + "\n");
    return cli::Reported();
  }
  if (!head.data) rows.Clear();
  base::Err("Following is the status of nodes\n");
  base::RenderTable({"Alias", "Host", "Connection", "Prerequisites", "Status", "Start Time"}, rows, base::Out);
  return cli::Ok();
}

extern const cli::CommandSpec kGetNodes{
    .name = "nodes",
    .usage = "shows node list",
    .flags = {cli::Flag::Text("project", "Enter project name"),
              cli::Flag::Text("output", "Output format (table or json)")},
    .action = showNodeList,
};

}  // namespace discover
