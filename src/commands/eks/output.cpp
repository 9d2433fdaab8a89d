// `eks output`: a blueprint's kubectl configuration command and endpoint.
// It declares no `output` flag of its own, so the global one decides the form.
#include "commands/eks/output.hpp"
#include "commands/eks/blueprints.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/json_pretty.hpp"
#include "core/session.hpp"
#include "core/table.hpp"
#include "core/json_record.hpp"

namespace eks {

cli::Result output(cli::Context& ctx) {
  core::Headers s = core::RequireSession();
  const core::HttpResponse response =
      core::ApplianceClient(s).Send({.path = core::api::kEksBlueprintOutput, .body = NameBody(ctx.String("name"))});
  core::json answer = core::ParseJson(core::ReportMalformedGet(response) ? "" : core::BodyOrAbort(response));
  const core::Record fields(answer);
  if (!fields.Bool("status")) {
    return cli::NotFound("EKS Blueprint not found\n", cli::Std::Err);
  }
  const core::Record message = fields.Record("message");
  std::string kubectl = message.Text("configure_kubectl"), endpoint = message.Text("eks_cluster_endpoint");
  const std::string form = ctx.String("output");
  if (form == "json") {
    core::ordered_json j;
    j["configure_kubectl"] = kubectl;
    j["eks_cluster_endpoint"] = endpoint;
    core::Out(core::PrettyOrEmpty(core::EncodeJson(j)));
  } else if (form == "table") {
    core::Out(core::RenderTable({"Output", "Details"},
                                {{"Kubectl get config", kubectl}, {"EKS Cluster Endpoint", endpoint}}));
  }
  return cli::Ok();
}

extern const cli::CommandSpec kOutput{
    .name = "output",
    .usage = "EKS Blueprint outputs",
    .flags = {cli::Flag::Text("name", "Name of the EKS Blueprint")},
    .action = output,
};

}  // namespace eks
