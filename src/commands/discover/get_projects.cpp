#include "commands/discover/get_projects.hpp"

#include "commands/discover/inventory_lookups.hpp"
#include "core/console.hpp"
#include "core/json_pretty.hpp"
#include "core/table.hpp"

namespace discover {

cli::Result showWaveList(cli::Context& ctx) {
  WaveList waves = getWaves(ctx);
  if (!waves.status) {
    return cli::NotFound("Projects not found\n", cli::Std::Err);
  }
  if (ctx.String("output") == "json") {
    core::ordered_json out = nullptr;
    if (waves.data) {
      out = core::ordered_json::array();
      for (const auto& w : *waves.data) out.push_back(EncodeWave(w));
    }
    core::Out(core::PrettyOrEmpty(core::EncodeJson(out)));
    return cli::Ok();
  }
  std::vector<std::vector<std::string>> rows;
  if (waves.data) {
    for (const auto& w : *waves.data) {
      rows.push_back({w.name, std::to_string(w.nodeCount), std::to_string(w.hostCount.linux),
                      std::to_string(w.hostCount.windows)});
    }
  }
  core::Err("Following is the status of projects\n");
  core::Out(core::RenderTable({"project", "node-count", "linux-count", "windows-count"}, rows));
  return cli::Ok();
}

extern const cli::CommandSpec kGetProjects{
    .name = "projects",
    .usage = "shows project list",
    .flags = {cli::Flag::Text("output", "Output format (table or json)")},
    .action = showWaveList,
};

}  // namespace discover
