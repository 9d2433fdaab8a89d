// `eks output`: a blueprint's kubectl configuration command and endpoint.
// It declares no `output` flag of its own, so the global one decides the form.
#include "commands/eks/output.hpp"
#include "commands/eks/blueprints.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/json_pretty.hpp"
#include "appliance_api/session.hpp"
#include "base/table.hpp"
#include "base/json_record.hpp"

namespace eks {

cli::Result output(cli::Context& ctx) {
  appliance_api::Headers s = appliance_api::RequireSession();
  const appliance_api::HttpResponse response =
      appliance_api::ApplianceClient(s).Send({.path = appliance_api::kEksBlueprintOutput, .body = NameBody(ctx.String("name"))});
  base::json answer = base::ParseJson(appliance_api::ReportMalformedGet(response) ? "" : appliance_api::BodyOrAbort(response));
  const base::Record fields(answer);
  if (!fields.Bool("status")) {
    return cli::NotFound("EKS Blueprint not found\n", cli::Std::Err);
  }
  const base::Record message = fields.Record("message");
  std::string kubectl = message.Text("configure_kubectl"), endpoint = message.Text("eks_cluster_endpoint");
  const std::string form = ctx.String("output");
  if (form == "json") {
    base::ordered_json j;
    j["configure_kubectl"] = kubectl;
    j["eks_cluster_endpoint"] = endpoint;
    base::Out(base::PrettyOrEmpty(base::EncodeJson(j)));
  } else if (form == "table") {
    base::Out(base::RenderTable({"Output", "Details"},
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
