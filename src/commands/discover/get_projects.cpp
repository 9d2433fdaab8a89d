#include "commands/discover/get_projects.hpp"

#include "commands/discover/inventory_lookups.hpp"
#include "base/console.hpp"
#include "base/json_pretty.hpp"
#include "base/table.hpp"

namespace discover {

cli::Result showWaveList(cli::Context& ctx) {
  WaveList waves = getWaves(ctx);
  if (!waves.status) {
    return cli::NotFound("Projects not found\n", cli::Std::Err);
  }
  if (ctx.String("output") == "json") {
    base::ordered_json out = nullptr;
    if (waves.data) {
      out = base::ordered_json::array();
      for (const auto& w : *waves.data) out.push_back(EncodeWave(w));
    }
    base::Out(base::PrettyOrEmpty(base::EncodeJson(out)));
    return cli::Ok();
  }
  std::vector<std::vector<std::string>> rows;
  if (waves.data) {
    for (const auto& w : *waves.data) {
      rows.push_back({w.name, std::to_string(w.nodeCount), std::to_string(w.hostCount.linux),
                      std::to_string(w.hostCount.windows)});
    }
  }
  base::Err("Following is the status of projects\n");
  base::Out(base::RenderTable({"project", "node-count", "linux-count", "windows-count"}, rows));
  return cli::Ok();
}

// Without extern a const object at namespace scope would be local to this source.
extern const cli::CommandSpec kGetProjects{
    .name = "projects",
    .usage = "shows project list",
    .flags = {cli::Flag::Text("output", "Output format (table or json)")},
    .action = showWaveList,
};

}  // namespace discover
