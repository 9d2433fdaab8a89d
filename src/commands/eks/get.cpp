// `eks get`: the blueprint listing, or one blueprint's resources or error log.
#include "commands/eks/get.hpp"
#include "commands/eks/blueprints.hpp"
#include "base/console.hpp"
#include "base/json_pretty.hpp"
#include "base/peer_text.hpp"
#include "base/table.hpp"

namespace eks {

cli::Result geteksblueprints(cli::Context& ctx) {
  EKSBlueprints list = GetEKSBlueprints();
  const std::string name = ctx.String("name");
  const std::string options = ctx.String("options");
  if (!name.empty() && (options == "resources" || options == "debug")) {
    for (const auto& b : list) {
      if (b.name != name) continue;
      if (options == "debug") {
        base::Err(base::VisibleText(b.errorLog + "\n"));
        continue;
      }
      std::string lines;
      for (const auto& r : b.resourcesCreated.value_or(std::vector<std::string>{})) {
        lines += (lines.empty() ? "" : "\n") + r;
      }
      base::Err(base::VisibleText(lines + "\n"));
    }
    return cli::Ok();
  }
  if (ctx.String("output") == "json") {
    base::Out(base::PrettyOrEmpty(base::EncodeJson(EncodeEKSBlueprints(list))));
    return cli::Ok();
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& b : list) {
    rows.push_back({b.name, b._id, b.env, base::FormatDateTimeZone(b.timeWhenUpdated), b.status});
  }
  base::Err("Following is the status of EKS Blueprints\n");
  base::Out(base::RenderTable({"Cluster Name", "Cluster Id", "Environment", "Updated Time", "Status"}, rows));
  return cli::Ok();
}

extern const cli::CommandSpec kGet{
    .name = "get",
    .usage = "Get EKS Blueprints",
    .flags = {cli::Flag::Text("name", "Get EKS Blueprints"),
              cli::Flag::Text("options", "To view debug log, select options=debug. To view resources created, select options=resources ")
                  .Choices({"resources", "debug"}),
              cli::Flag::Text("output", "Output format (table or json)")},
    .action = geteksblueprints,
};

}  // namespace eks
