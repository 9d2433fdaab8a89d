#include "commands/transform/image_vaults.hpp"

#include <cctype>

#include "core/appliance_client.hpp"
#include "commands/vaults/decode.hpp"
#include "core/endpoints.hpp"
#include "core/json_util.hpp"
#include "core/path_segment.hpp"
#include "core/rest.hpp"
#include "core/session.hpp"

namespace transform {
namespace {

// A value that stays one query parameter whatever it holds.
std::string queryValue(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

core::Timestamp readTime(const core::json& j, const char* key) {
  auto t = core::ParseRFC3339(core::GetString(j, key));
  return t ? *t : core::Timestamp{};
}

template <class Item, class F>
vaults::VaultPage<Item> decodePage(const std::string& body, F decodeItem) {
  vaults::VaultPage<Item> page;
  core::json j = core::ParseJson(body);
  core::Read(j, "limit", page.limit);
  core::Read(j, "totalCount", page.totalCount);
  core::Read(j, "totalPages", page.totalPages);
  core::Read(j, "currentPage", page.currentPage);
  for (const auto& item : core::GetArray(j, "vaults")) {
    Item v;
    decodeItem(item, v);
    page.vaults.push_back(std::move(v));
  }
  return page;
}

}  // namespace

BuildBoxVaults getBuildBoxes(const std::string& osType) {
  core::Headers s = core::RequireSession();
  core::Path query = core::Fill<core::api::kBuildBoxVaultsQuery>({{"os_type", queryValue(osType)}});
  return decodePage<BuildBoxVault>(core::ApplianceClient(s).GetList(core::api::kVault + query),
                                   [](const core::json& j, BuildBoxVault& v) {
                                     core::Read(j, "prerequisitesCheckStatus", v.prerequisitesCheckStatus);
                                     core::Read(j, "discriminator", v.discriminator);
                                     core::Read(j, "_id", v._id);
                                     core::Read(j, "name", v.name);
                                     core::Read(j, "type", v.type);
                                     v.prerequisitesCheckTime = readTime(j, "prerequisitesCheckTime");
                                   });
}

ContainerRegistryVaults getRegistries() {
  core::Headers s = core::RequireSession();
  return decodePage<ContainerRegistryVault>(
      core::ApplianceClient(s).GetList(core::api::kVault + core::api::kContainerRegistryVaultsQuery),
      [](const core::json& j, ContainerRegistryVault& v) {
        core::Read(j, "discriminator", v.discriminator);
        core::Read(j, "_id", v._id);
        core::Read(j, "name", v.name);
        core::Read(j, "type", v.type);
      });
}

ContainerRegistry getRegistryDetails(const std::string& vaultId) {
  core::Headers s = core::RequireSession();
  core::json j =
      core::ParseJson(core::ApplianceClient(s).GetList(core::api::kVault + core::EscapePathSegment(vaultId)));
  ContainerRegistry r;
  core::Read(j, "discriminator", r.discriminator);
  core::Read(j, "_id", r._id);
  core::Read(j, "registryType", r.registryType);
  core::Read(j, "server", r.server);
  core::Read(j, "vaultId", r.vaultId);
  core::Read(j, "name", r.name);
  core::Read(j, "type", r.type);
  core::Read(j, "userId", r.userId);
  r.createdAt = readTime(j, "createdAt");
  r.updatedAt = readTime(j, "updatedAt");
  core::Read(j, "__v", r.v);
  return r;
}

std::string getBuildBoxDetails(const std::string& vaultId, RCVbuildBoxDetails& out) {
  core::Headers s = core::RequireSession();
  return DecodeBuildBoxDetails(
      core::ApplianceClient(s).GetList(core::api::kVault + core::EscapePathSegment(vaultId)), out);
}

std::string DecodeBuildBoxDetails(const std::string& answer, RCVbuildBoxDetails& out) {
  core::json j = core::ParseJson(answer);
  if (j.is_discarded()) return "decode buildbox details: the answer is not JSON";
  vaults::Decoder d;
  if (d.object(j)) {
    d.text(j, "_id", out._id);
    d.text(j, "buildBoxUsername", out.buildBoxUsername);
    d.text(j, "host", out.host);
    d.integer(j, "port", out.port);
    d.text(j, "vaultId", out.vaultId);
    d.text(j, "osType", out.osType);
  }
  if (!d.ok) return "decode buildbox details: the answer does not have the expected shape";
  return "";
}

}  // namespace transform
