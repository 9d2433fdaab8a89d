// `pellam updateContainers`: a new image tag for one container of one
// deployment of a blueprint version.
#include "commands/pellam/update_containers.hpp"
#include "commands/pellam/records.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/console.hpp"
#include "core/format.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"
#include "core/json_record.hpp"

namespace pellam {
namespace {

std::vector<Deployment> decodeDeployments(const std::string& answer) {
  return core::DecodeRecord<KubeList<Deployment>>(core::ParseJson(answer)).list;
}

std::vector<ContainerEntry> decodeContainers(const std::string& answer) {
  return core::DecodeRecord<KubeList<ContainerEntry>>(core::ParseJson(answer)).list;
}

// The Container record of an update: every member present, in this order.
std::string containerBody(const std::string& name, const std::string& imageUrl) {
  core::ordered_json body;
  body["metadata"] = {{"name", name}};
  body["entityFrom"] = "";
  body["imageName"] = "";
  body["imageUrl"] = imageUrl;
  body["ports"] = nullptr;
  body["imageOS"] = "";
  body["imagePullPolicy"] = "";
  return core::EncodeJson(body);
}

}  // namespace

std::string ReplaceImageTag(const std::string& imageUrl, const std::string& tag) {
  // A ":" before the last "/" belongs to a registry port, not to a tag.
  size_t colon = imageUrl.rfind(':');
  size_t slash = imageUrl.rfind('/');
  bool hasTag = colon != std::string::npos && (slash == std::string::npos || colon > slash);
  return (hasTag ? imageUrl.substr(0, colon) : imageUrl) + ":" + tag;
}

cli::Result updatecontainer(cli::Context& ctx) {
  const std::string blueprint = ctx.String("blueprintName");
  const std::string version = ctx.String("blueprintVersion");
  const std::string deploymentName = ctx.String("deploymentName");
  const std::string containerName = ctx.String("containerName");
  core::Headers session = core::RequireSession();

  std::string appId = lastApplicationId(getBlueprintApplications(), blueprint);
  if (appId.empty()) {
    return cli::NotFound(core::Sprintf("✗ Error: Blueprint with name '%s' not found.\n", blueprint.c_str()),
                         cli::Std::Out);
  }
  std::string versionId = lastVersionId(GetBlueprintVersions(appId), version);
  if (versionId.empty()) {
    return cli::NotFound(core::Sprintf("✗ Error: Blueprint version '%s' not found for blueprint '%s'.\n",
                                       version.c_str(), blueprint.c_str()),
                         cli::Std::Out);
  }
  auto deployments = decodeDeployments(core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(session).Get(
      core::FillSegments<core::api::kListAppDeployments>({{"deployments_list", versionId}})))));
  auto* deployment = LastWhere(deployments, [&](const Deployment& d) { return d.metadata.name == deploymentName; });
  if (deployment == nullptr) {
    return cli::NotFound(core::Sprintf("✗ Error: Deployment with name '%s' not found in blueprint version '%s'.\n",
                                       deploymentName.c_str(), version.c_str()),
                         cli::Std::Out);
  }
  auto containers = decodeContainers(core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(session).Get(
      core::FillSegments<core::api::kContainerList>({{"container_list", deployment->_id}})))));
  auto* container = FirstWhere(containers, [&](const ContainerEntry& c) { return c.metadata.name == containerName; });
  if (container == nullptr) {
    return cli::NotFound(core::Sprintf("✗ Error: Container with name '%s' not found in deployment '%s'.\n",
                                       containerName.c_str(), deploymentName.c_str()),
                         cli::Std::Out);
  }

  std::string body = containerBody(container->metadata.name, ReplaceImageTag(container->imageUrl, ctx.String("imageTag")));
  std::string answer = core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(session).Post(
      core::FillSegments<core::api::kUpdateContainerImage>({{"container_id", container->_id}}), body)));
  core::json reply = core::ParseJson(answer);
  const core::Record fields(reply);
  std::string msg = fields.Text("msg");
  std::string imageUrl = fields.Record("doc").Text("imageUrl");
  if (!msg.empty() && !imageUrl.empty()) {
    core::Out(core::VisibleText(core::Sprintf("✓ %s\n", msg.c_str())));
    core::Out(core::VisibleText(core::Sprintf("  imageUrl: %s\n", imageUrl.c_str())));
  } else {
    core::Out(core::VisibleText("✓ Update command sent. Raw server response:\n" + answer + "\n"));
  }
  return cli::Ok();
}

extern const cli::CommandSpec kUpdateContainers{
    .name = "updateContainers",
    .usage = "Update Container",
    .flags = {cli::Flag::Text("blueprintName", "Enter name of Blueprint").Required(),
              cli::Flag::Text("blueprintVersion", "Blueprint version").Required(),
              cli::Flag::Text("deploymentName", "Deployment name").Required(),
              cli::Flag::Text("containerName", "Container name").Required(),
              cli::Flag::Text("imageTag", "Container Image Tag").Required()},
    .action = updatecontainer,
};

}  // namespace pellam
