#include "commands/transform/create_image.hpp"

#include <cctype>

#include "commands/transform/image_vaults.hpp"
#include "commands/transform/lookups.hpp"
#include "commands/vaults/lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/path_segment.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace transform {
base::ordered_json EncodePayload(const TransfromPayload& p) {
  base::ordered_json j;
  j["buildBoxVaultId"] = p.buildBoxVaultId;
  const Escrow& e = p.escrow;
  j["escrow"] = {{"username", e.username},
                 {"host", e.host},
                 {"port", e.port},
                 {"vaultId", e.vaultId},
                 {"uploadToRegistry", e.uploadToRegistry},
                 {"osType", e.osType},
                 {"deleteArtifacts", e.deleteArtifacts},
                 {"prerequisitesCheckStatus", e.prerequisitesCheckStatus},
                 {"isFinal", e.isFinal}};
  if (p.registry) {
    const Registry& r = *p.registry;
    base::ordered_json reg = base::ordered_json::object();
    for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"server", &r.server},
                                     {"repositoryUrl", &r.repositoryUrl},
                                     {"repository", &r.repository},
                                     {"tag", &r.tag},
                                     {"vaultId", &r.vaultId},
                                     {"type", &r.type},
                                     {"registryUsername", &r.registryUsername}}) {
      if (!value->empty()) reg[key] = *value;
    }
    if (r.clean) reg["clean"] = true;
    j["registry"] = reg;
  }
  return j;
}

std::string RegistryUserFrom(const vaults::PasswordVaults& page, const std::string& vaultId) {
  std::string user;
  for (const auto& v : page.vaults) {
    if (v._id == vaultId) user = v.username;
  }
  return user;
}

std::string ProfileOs(const std::string& buildBoxType) {
  if (buildBoxType.empty()) return "Linux";
  std::string os = buildBoxType;
  // The cast matters because toupper is undefined for negative char values. Both "WINDOWS" and
  // "windows" become "Windows".
  os[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(os[0])));
  for (size_t i = 1; i < os.size(); ++i) os[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(os[i])));
  return os;
}

cli::Result createImage(cli::Context& ctx) {
  FoundProfile found = getProfile(ctx.String("project"), ctx.String("hostName"), ctx.String("profileName"));
  if (found.id.empty()) {
    return cli::NotFound("✗ Error: Transform profile not found for the given project, host, and profile name.\n",
                         cli::Std::Out);
  }
  const std::string os = ProfileOs(found.profile.additionalData.buildBoxType);

  const std::string boxName = ctx.String("buildboxName");
  if (boxName.empty()) {
    base::Out("✗ Error: --buildboxName is required.\n");
    BuildBoxVaults boxes = getBuildBoxes(os);
    if (!boxes.vaults.empty()) {
      base::Out("Available buildboxes:\n");
      for (const auto& b : boxes.vaults) base::Out(base::VisibleText("  - " + b.name + "\n"));
    }
    return cli::Reported();
  }
  auto boxId = vaults::FirstIdNamed(getBuildBoxes(os), boxName);
  if (!boxId) {
    return cli::NotFound("✗ Error: Buildbox '" + boxName + "' not found.\n", cli::Std::Out);
  }
  RCVbuildBoxDetails box;
  if (std::string err = getBuildBoxDetails(*boxId, box); !err.empty()) {
    base::Out("✗ Error parsing buildbox details: " + err + "\n");
    return cli::Fail(err);
  }

  TransfromPayload payload;
  payload.buildBoxVaultId = *boxId;
  payload.escrow = {box.buildBoxUsername, box.host, box.port, box.vaultId, false,
                    box.osType,           false,    "success", ctx.Bool("isFinal")};

  const std::string registryName = ctx.String("registryVaultName");
  const std::string repository = ctx.String("repositoryName");
  if (!registryName.empty() && !repository.empty()) {
    auto registryId = vaults::FirstIdNamed(getRegistries(), registryName);
    if (!registryId) {
      return cli::NotFound("✗ Error: Registry vault with name '" + registryName + "' not found.\n", cli::Std::Out);
    }
    ContainerRegistry reg = getRegistryDetails(*registryId);
    std::string user = ctx.String("registryUser");
    if (user.empty() && !reg.vaultId.empty()) user = RegistryUserFrom(vaults::GetPasswordVaults(), reg.vaultId);
    payload.escrow.uploadToRegistry = true;
    payload.registry = Registry{reg.server, reg.server + "/" + repository, repository, ctx.String("imageTag"),
                                reg.vaultId, reg.registryType, user, false};
  }

  const std::string body = base::EncodeJson(EncodePayload(payload));
  base::Out("✓ Transformation initiated successfully. Check the webapp for progress.\n");
  appliance_api::Headers s = appliance_api::RequireSession();
  appliance_api::ApplianceClient api(s);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kTransform + base::EscapePathSegment(found.id), body);
  std::string answer = base::PrettyOrEmpty(appliance_api::BodyOrAbort(response));
  base::Out(base::VisibleText(answer + "\n"));
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kCreateImage{
    .name = "createImage",
    .usage = "Build linux process",
    .flags = {
        cli::Flag::Text("project", "Project Name"),
        cli::Flag::Text("output", "Output format (table or json)"),
        cli::Flag::Text("hostName", "Host Name"),
        cli::Flag::Text("profileName", "Profile Name"),
        cli::Flag::Text("serviceName", "Service Name"),
        cli::Flag::Text("registryVaultName", "Registry Vault Name"),
        cli::Flag::Text("registryUser", "Registry User Name"),
        cli::Flag::Text("buildboxName", "Buildbox Name"),
        cli::Flag::Text("repositoryName", "Repository/Project Name"),
        cli::Flag::Text("imageTag", "Repository Image Tag"),
        cli::Flag::Bool("isFinal", "Mark the image as final to make it available in Pellam blueprints"),
    },
    .action = createImage,
};

}  // namespace transform
