#include "commands/transform/image_vaults.hpp"

#include "commands/vaults/records.hpp"
#include "core/appliance_client.hpp"
#include "core/endpoints.hpp"
#include "core/json_util.hpp"
#include "core/path_segment.hpp"
#include "core/session.hpp"
#include "core/strings.hpp"

namespace transform {

template <class V>
void Fields(V& v, BuildBoxVault& b) {
  v("prerequisitesCheckStatus", b.prerequisitesCheckStatus);
  v("discriminator", b.discriminator);
  v("_id", b._id);
  v("name", b.name);
  v("type", b.type);
  v("prerequisitesCheckTime", b.prerequisitesCheckTime);
}

template <class V>
void Fields(V& v, ContainerRegistryVault& c) {
  v("discriminator", c.discriminator);
  v("_id", c._id);
  v("name", c.name);
  v("type", c.type);
}

template <class V>
void Fields(V& v, RCVbuildBoxDetails& d) {
  v("_id", d._id);
  v("buildBoxUsername", d.buildBoxUsername);
  v("host", d.host);
  v("port", d.port);
  v("vaultId", d.vaultId);
  v("osType", d.osType);
}

template <class V>
void Fields(V& v, ContainerRegistry& r) {
  v("discriminator", r.discriminator);
  v("_id", r._id);
  v("registryType", r.registryType);
  v("server", r.server);
  v("vaultId", r.vaultId);
  v("name", r.name);
  v("type", r.type);
  v("userId", r.userId);
  v("createdAt", r.createdAt);
  v("updatedAt", r.updatedAt);
  v("__v", r.v);
}

BuildBoxVaults getBuildBoxes(const std::string& osType) {
  core::Headers s = core::RequireSession();
  core::Path query =
      core::Fill<core::api::kBuildBoxVaultsQuery>({{"os_type", core::PercentEncode(osType, core::UrlKeep::Unreserved)}});
  return core::DecodeRecord<BuildBoxVaults>(core::ParseJson(core::ApplianceClient(s).GetList(core::api::kVault + query)));
}

ContainerRegistryVaults getRegistries() {
  core::Headers s = core::RequireSession();
  return core::DecodeRecord<ContainerRegistryVaults>(core::ParseJson(
      core::ApplianceClient(s).GetList(core::api::kVault + core::api::kContainerRegistryVaultsQuery)));
}

ContainerRegistry getRegistryDetails(const std::string& vaultId) {
  core::Headers s = core::RequireSession();
  return core::DecodeRecord<ContainerRegistry>(
      core::ParseJson(core::ApplianceClient(s).GetList(core::api::kVault + core::EscapePathSegment(vaultId))));
}

std::string getBuildBoxDetails(const std::string& vaultId, RCVbuildBoxDetails& out) {
  core::Headers s = core::RequireSession();
  return DecodeBuildBoxDetails(
      core::ApplianceClient(s).GetList(core::api::kVault + core::EscapePathSegment(vaultId)), out);
}

std::string DecodeBuildBoxDetails(const std::string& answer, RCVbuildBoxDetails& out) {
  core::json j = core::ParseJson(answer);
  if (j.is_discarded()) return "decode buildbox details: the answer is not JSON";
  bool shaped = core::DecodeStrictRecord(j, out);
  if (!shaped) return "decode buildbox details: the answer does not have the expected shape";
  return "";
}

}  // namespace transform
