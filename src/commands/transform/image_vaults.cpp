#include "commands/transform/image_vaults.hpp"

#include "commands/vaults/records.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/json_util.hpp"
#include "base/path_segment.hpp"
#include "appliance_api/session.hpp"
#include "base/strings.hpp"

namespace transform {

BuildBoxVaults getBuildBoxes(const std::string& osType) {
  appliance_api::Headers s = appliance_api::RequireSession();
  appliance_api::Path query =
      appliance_api::Fill<appliance_api::kBuildBoxVaultsQuery>({{"os_type", base::PercentEncode(osType, base::UrlKeep::Unreserved)}});
  return base::DecodeRecord<BuildBoxVaults>(
      base::ParseJson(base::PrettyOrEmpty(appliance_api::BodyOrAbort(appliance_api::ApplianceClient(s).Get(appliance_api::kVault + query)))));
}

ContainerRegistryVaults getRegistries() {
  appliance_api::Headers s = appliance_api::RequireSession();
  return base::DecodeRecord<ContainerRegistryVaults>(base::ParseJson(base::PrettyOrEmpty(
      appliance_api::BodyOrAbort(appliance_api::ApplianceClient(s).Get(appliance_api::kVault + appliance_api::kContainerRegistryVaultsQuery)))));
}

ContainerRegistry getRegistryDetails(const std::string& vaultId) {
  appliance_api::Headers s = appliance_api::RequireSession();
  return base::DecodeRecord<ContainerRegistry>(base::ParseJson(base::PrettyOrEmpty(
      appliance_api::BodyOrAbort(appliance_api::ApplianceClient(s).Get(appliance_api::kVault + base::EscapePathSegment(vaultId))))));
}

std::string getBuildBoxDetails(const std::string& vaultId, RCVbuildBoxDetails& out) {
  appliance_api::Headers s = appliance_api::RequireSession();
  return DecodeBuildBoxDetails(base::PrettyOrEmpty(appliance_api::BodyOrAbort(
                                   appliance_api::ApplianceClient(s).Get(appliance_api::kVault + base::EscapePathSegment(vaultId)))),
                               out);
}

std::string DecodeBuildBoxDetails(const std::string& answer, RCVbuildBoxDetails& out) {
  base::json j = base::ParseJson(answer);
  if (j.is_discarded()) return "decode buildbox details: the answer is not JSON";
  bool shaped = base::DecodeStrictRecord(j, out);
  if (!shaped) return "decode buildbox details: the answer does not have the expected shape";
  return "";
}

}  // namespace transform
