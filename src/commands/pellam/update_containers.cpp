// `pellam updateContainers`: a new image tag for one container of one
// deployment of a blueprint version.
#include "commands/pellam/update_containers.hpp"
#include "commands/pellam/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "base/format.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"
#include "base/json_record.hpp"

namespace pellam {
namespace {

// An answer that is not a JSON object gives an empty list, which updatecontainer then reports as a
// deployment not found.
std::vector<Deployment> decodeDeployments(const std::string& answer) {
  return base::DecodeRecord<KubeList<Deployment>>(base::ParseJson(answer)).list;
}

// Reads the same "list" envelope as the deployments, with the image address that the new tag is
// applied to.
std::vector<ContainerEntry> decodeContainers(const std::string& answer) {
  return base::DecodeRecord<KubeList<ContainerEntry>>(base::ParseJson(answer)).list;
}

// The Container record of an update: every member present, in this order.
std::string containerBody(const std::string& name, const std::string& imageUrl) {
  base::ordered_json body;
  // The outer braces make this an object with one member, {"name": ...}, the nested shape that
  // ObjectMeta reads back.
  body["metadata"] = {{"name", name}};
  body["entityFrom"] = "";
  body["imageName"] = "";
  body["imageUrl"] = imageUrl;
  // Sent as a JSON null, so the member is present without listing any port. Only the name and the
  // image address vary between calls.
  body["ports"] = nullptr;
  body["imageOS"] = "";
  body["imagePullPolicy"] = "";
  return base::EncodeJson(body);
}

}  // namespace

std::string ReplaceImageTag(const std::string& imageUrl, const std::string& tag) {
  // A ":" before the last "/" belongs to a registry port, not to a tag.
  size_t colon = imageUrl.rfind(':');
  // For "registry:5000/app" the last colon is at 8 and the last slash at 13, so there is no tag
  // and "v2" gives "registry:5000/app:v2". For "registry:5000/app:v1" the colon is at 17, past the
  // slash, so the text is cut there and the result is the same.
  size_t slash = imageUrl.rfind('/');
  // Both npos tests are needed because npos is the largest size_t. Without the first, an address
  // with no colon would seem to have one after the slash; without the second, "app:v1", which has
  // no slash, would keep its old tag and become "app:v1:v2".
  bool hasTag = colon != std::string::npos && (slash == std::string::npos || colon > slash);
  return (hasTag ? imageUrl.substr(0, colon) : imageUrl) + ":" + tag;
}

cli::Result updatecontainer(cli::Context& ctx) {
  const std::string blueprint = ctx.String("blueprintName");
  const std::string version = ctx.String("blueprintVersion");
  const std::string deploymentName = ctx.String("deploymentName");
  const std::string containerName = ctx.String("containerName");
  // Taken once and reused for the three requests sent directly from here; the two blueprint
  // fetches read the session on their own.
  appliance_api::Headers session = appliance_api::RequireSession();

  // Each step needs the id found by the one before: application, version, deployment, container.
  // Every miss returns at once, so the update is posted only when the whole chain has resolved.
  std::string appId = lastApplicationId(getBlueprintApplications(), blueprint);
  if (appId.empty()) {
    return cli::NotFound(base::Sprintf("✗ Error: Blueprint with name '%s' not found.\n", blueprint.c_str()),
                         cli::Std::Out);
  }
  std::string versionId = lastVersionId(GetBlueprintVersions(appId), version);
  if (versionId.empty()) {
    return cli::NotFound(base::Sprintf("✗ Error: Blueprint version '%s' not found for blueprint '%s'.\n",
                                       version.c_str(), blueprint.c_str()),
                         cli::Std::Out);
  }
  auto deployments = decodeDeployments(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).Get(
      appliance_api::FillSegments<appliance_api::kListAppDeployments>({{"deployments_list", versionId}})))));
  // The last deployment of that name wins, while the container search below takes the first. The
  // pointer leads into the vector, which must stay unchanged until the _id has been used.
  auto* deployment = LastWhere(deployments, [&](const Deployment& d) { return d.metadata.name == deploymentName; });
  if (deployment == nullptr) {
    return cli::NotFound(base::Sprintf("✗ Error: Deployment with name '%s' not found in blueprint version '%s'.\n",
                                       deploymentName.c_str(), version.c_str()),
                         cli::Std::Out);
  }
  auto containers = decodeContainers(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).Get(
      appliance_api::FillSegments<appliance_api::kContainerList>({{"container_list", deployment->_id}})))));
  auto* container = FirstWhere(containers, [&](const ContainerEntry& c) { return c.metadata.name == containerName; });
  if (container == nullptr) {
    return cli::NotFound(base::Sprintf("✗ Error: Container with name '%s' not found in deployment '%s'.\n",
                                       containerName.c_str(), deploymentName.c_str()),
                         cli::Std::Out);
  }

  // The new address is built from the one the service reported, so registry and repository stay as
  // they are and just the tag differs.
  std::string body = containerBody(container->metadata.name, ReplaceImageTag(container->imageUrl, ctx.String("imageTag")));
  std::string answer = base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(session).Post(
      appliance_api::FillSegments<appliance_api::kUpdateContainerImage>({{"container_id", container->_id}}), body)));
  base::json reply = base::ParseJson(answer);
  const base::Record fields(reply);
  std::string msg = fields.Text("msg");
  // The updated address is nested in the reply's "doc" object, whereas the message sits at the top
  // level.
  std::string imageUrl = fields.Record("doc").Text("imageUrl");
  // The short form needs both texts. A reply with a message but no address, for example, is
  // printed whole instead, so the user still sees what the service said.
  if (!msg.empty() && !imageUrl.empty()) {
    base::Out(base::VisibleText(base::Sprintf("✓ %s\n", msg.c_str())));
    base::Out(base::VisibleText(base::Sprintf("  imageUrl: %s\n", imageUrl.c_str())));
  } else {
    base::Out(base::VisibleText("✓ Update command sent. Raw server response:\n" + answer + "\n"));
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
