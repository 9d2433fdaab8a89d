#include "commands/transform/image_vaults.hpp"

#include "commands/vaults/records.hpp"
#include "core/appliance_client.hpp"
#include "core/json_pretty.hpp"
#include "core/endpoints.hpp"
#include "core/json_util.hpp"
#include "core/path_segment.hpp"
#include "core/session.hpp"
#include "core/strings.hpp"

namespace transform {

BuildBoxVaults getBuildBoxes(const std::string& osType) {
  core::Headers s = core::RequireSession();
  core::Path query =
      core::Fill<core::api::kBuildBoxVaultsQuery>({{"os_type", core::PercentEncode(osType, core::UrlKeep::Unreserved)}});
  return core::DecodeRecord<BuildBoxVaults>(
      core::ParseJson(core::PrettyOrEmpty(core::BodyOrAbort(core::ApplianceClient(s).Get(core::api::kVault + query)))));
}

ContainerRegistryVaults getRegistries() {
  core::Headers s = core::RequireSession();
  return core::DecodeRecord<ContainerRegistryVaults>(core::ParseJson(core::PrettyOrEmpty(
      core::BodyOrAbort(core::ApplianceClient(s).Get(core::api::kVault + core::api::kContainerRegistryVaultsQuery)))));
}

ContainerRegistry getRegistryDetails(const std::string& vaultId) {
  core::Headers s = core::RequireSession();
  return core::DecodeRecord<ContainerRegistry>(core::ParseJson(core::PrettyOrEmpty(
      core::BodyOrAbort(core::ApplianceClient(s).Get(core::api::kVault + core::EscapePathSegment(vaultId))))));
}

std::string getBuildBoxDetails(const std::string& vaultId, RCVbuildBoxDetails& out) {
  core::Headers s = core::RequireSession();
  return DecodeBuildBoxDetails(core::PrettyOrEmpty(core::BodyOrAbort(
                                   core::ApplianceClient(s).Get(core::api::kVault + core::EscapePathSegment(vaultId)))),
                               out);
}

std::string DecodeBuildBoxDetails(const std::string& answer, RCVbuildBoxDetails& out) {
  core::json j = core::ParseJson(answer);
  if (j.is_discarded()) return "decode buildbox details: the answer is not JSON";
  bool shaped = core::DecodeStrictRecord(j, out);
  if (!shaped) return "decode buildbox details: the answer does not have the expected shape";
  return "";
}

}  // namespace transform
