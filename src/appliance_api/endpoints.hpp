/*
 * Defines the appliance's REST paths as compile-time constants and the types that turn them into
 * request paths. An Endpoint is checked while compiling; it converts to a Path, which owns its
 * text and grows by appending. Endpoints with "{name}" parts go through Fill or FillSegments,
 * which check the names and the number of values at compile time and substitute the values at run
 * time. Appending does no escaping and adds no separator, so the caller has to supply both.
 */
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/path_segment.hpp"

namespace appliance_api {

namespace endpoint_checks {
// Never defined as constexpr: naming one in a constant evaluation is the
// compile error, and its name is the message.
void endpoint_path_must_begin_with_slash_or_question_mark();
void endpoint_placeholder_is_not_closed();
void placeholder_is_not_in_this_endpoints_path();
}  // namespace endpoint_checks

// A REST path (or, for the *Query ones, a query string appended to a path)
// relative to the appliance's base URL. Only constants made while compiling
// exist, so a misspelt endpoint or placeholder fails the build.
class Endpoint {
 public:
  // consteval forces every construction to happen in the compiler. When a check fails, the call to
  // a function that is not constexpr makes the constant evaluation invalid, and so the build
  // stops.
  explicit consteval Endpoint(const char* path) : path_(path) {
    // The emptiness test has to come first, because the next one reads the first character. A
    // leading '?' is allowed for the constants that are appended as a query.
    if (path_.empty() || (path_[0] != '/' && path_[0] != '?')) {
      endpoint_checks::endpoint_path_must_begin_with_slash_or_question_mark();
    }
    // Guarantees a '}' somewhere after each '{'. PlaceholderCount and HasPlaceholder rely on it:
    // they use the position of the '}' without testing for npos.
    for (size_t at = path_.find('{'); at != std::string_view::npos; at = path_.find('{', at + 1)) {
      if (path_.find('}', at) == std::string_view::npos) endpoint_checks::endpoint_placeholder_is_not_closed();
    }
  }
  constexpr std::string_view Text() const { return path_; }

  // The distinct "{name}"s in the path.
  constexpr size_t PlaceholderCount() const {
    size_t n = 0;
    for (size_t at = path_.find('{'); at != std::string_view::npos; at = path_.find('{', at + 1)) {
      // Counts a placeholder only where its text first occurs, so "/{id}/x/{id}" gives 1. One
      // value is enough there, since FillPlaceholders replaces every occurrence.
      if (path_.find(path_.substr(at, path_.find('}', at) - at + 1)) == at) ++n;
    }
    return n;
  }
  constexpr bool HasPlaceholder(std::string_view name) const {
    for (size_t at = path_.find('{'); at != std::string_view::npos; at = path_.find('{', at + 1)) {
      // Takes the text between the braces: in "/a/{id}" the '{' is at 3 and the '}' at 6, so
      // substr(4, 2) is compared as "id". The comparison is exact and respects case.
      if (path_.substr(at + 1, path_.find('}', at) - at - 1) == name) return true;
    }
    return false;
  }

 private:
  // Refers to the string literal without copying it; a literal lives as long as the program, so
  // the view stays valid.
  std::string_view path_;
};

// What a request asks the appliance for: an endpoint, its placeholders
// filled, maybe followed by a path segment or a query. Begins with an
// endpoint by construction.
class Path {
 public:
  // Left implicit so that an Endpoint can be passed where a Path is expected and can stand on the
  // left of the + operators below. Placeholders are copied as they are, so an endpoint that has
  // some should go through Fill or FillSegments instead.
  Path(const Endpoint& e) : text_(e.Text()) {}  // NOLINT: every endpoint is a path
  // Text taken as it is: a filled endpoint, or a location that is no
  // endpoint of the appliance (the client's own tests).
  static Path Unchecked(std::string text) { return Path(std::move(text)); }
  const std::string& Text() const { return text_; }

  // Appends the bytes unchanged. An id from outside needs escaping first, or a '/' or '?' in it
  // would alter the path.
  Path& operator+=(std::string_view tail) {
    text_ += tail;
    return *this;
  }

 private:
  // Private, so that a plain string does not turn into a Path by accident; code outside the class
  // has to say Unchecked.
  explicit Path(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// The left operand is taken by value, so a named Path keeps its text. The += yields an lvalue, and
// without std::move the return would copy the string once more.
inline Path operator+(Path p, std::string_view tail) { return std::move(p += tail); }
// An Endpoint on the right would also fit the Path overload through conversion; this exact match
// avoids the temporary string. For example, kVault + kPasswordVaultsQuery gives
// "/api/vault-service/v1/vault/?filter=password&limit=999".
inline Path operator+(Path p, const Endpoint& query) { return std::move(p += query.Text()); }
inline Path operator+(Path p, const Path& query) { return std::move(p += query.Text()); }

// Replaces every "{name}" with its value, as plain text (no escaping).
std::string FillPlaceholders(std::string path,
                             const std::vector<std::pair<std::string, std::string>>& values);

// A placeholder name of endpoint E, checked against its path while compiling.
template <const Endpoint& E>
struct Placeholder {
  // Implicit on purpose, so a call can write the name as a plain literal inside braces. Being
  // consteval, it rejects names that are not known while compiling.
  consteval Placeholder(const char* n) : name(n) {
    if (!E.HasPlaceholder(name)) endpoint_checks::placeholder_is_not_in_this_endpoints_path();
  }
  std::string_view name;
};

// Tied to one endpoint by its template argument, so the name is checked against that path and no
// other. The value is an ordinary run-time string.
template <const Endpoint& E>
struct PlaceholderValue {
  Placeholder<E> name;
  std::string value;
};

namespace endpoint_checks {
// E is named by the caller, while N is deduced from the number of braced pairs. An endpoint
// without placeholders cannot be used here: its count is 0 and the array has at least one element,
// so the assertion fails.
template <const Endpoint& E, size_t N>
Path fill(const PlaceholderValue<E> (&values)[N], bool asSegments) {
  static_assert(N == E.PlaceholderCount(), "every placeholder of the endpoint needs one value");
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& v : values) {
    // Escaping applies to the values and not to the endpoint's own text, whose slashes and query
    // signs must stay as they are.
    pairs.emplace_back(std::string(v.name.name), asSegments ? base::EscapePathSegment(v.value) : v.value);
  }
  return Path::Unchecked(FillPlaceholders(std::string(E.Text()), pairs));
}
}  // namespace endpoint_checks

// E with every placeholder given its value as plain text (callers escape);
// a value missing or a name E does not have fails the build.
template <const Endpoint& E, size_t N>
Path Fill(const PlaceholderValue<E> (&values)[N]) {
  // Suits values that are already escaped or that are meant to contain separators.
  return endpoint_checks::fill(values, false);
}

// The same with each value escaped as one path segment, so an id can never
// name another path or add a query.
template <const Endpoint& E, size_t N>
Path FillSegments(const PlaceholderValue<E> (&values)[N]) {
  // The form to use for raw ids and names. A value that is already escaped belongs in Fill, or it
  // would be escaped twice.
  return endpoint_checks::fill(values, true);
}


inline constexpr Endpoint kLogin{"/api/v0/auth/authenticate"};
inline constexpr Endpoint kCreateAccount{"/api/core-engine/v0/users/adduser"};
inline constexpr Endpoint kVault{"/api/vault-service/v1/vault/"};
// Already carries a query, so a further parameter has to be appended with '&' and not with '?'.
inline constexpr Endpoint kVaultGet{"/api/vault-service/v1/vault/?dependencies=true&limit=999"};
inline constexpr Endpoint kPasswordVaultsQuery{"?filter=password&limit=999"};
inline constexpr Endpoint kListWaves{"/api/core-engine/v1/nodes/waves"};
inline constexpr Endpoint kSshVaultsQuery{"?filter=sshkey&limit=999"};
// Both a query and a template: filling os_type with "linux" gives
// "?filter=buildBox&limit=999&type=linux", which can then be appended to a path.
inline constexpr Endpoint kBuildBoxVaultsQuery{"?filter=buildBox&limit=999&type={os_type}"};
inline constexpr Endpoint kAwsVaultsQuery{"?filter=aws&limit=999"};
inline constexpr Endpoint kContainerRegistryVaultsQuery{"?filter=containerRegistry&limit=999"};
inline constexpr Endpoint kDiscoverAddNode{"/api/core-engine/v1/nodes/addNodesByApplicationName"};
inline constexpr Endpoint kListNodes{"/api/core-engine/v1/nodes/getAllNodeByApplicationName"};
inline constexpr Endpoint kListProcess{"/api/core-engine/v1/nodes/processes/"};
inline constexpr Endpoint kDiscoverNodeLinux{"/api/discover-service-linux/discover"};
inline constexpr Endpoint kDiscoverNodeWindows{"/api/discover-service-windows/discover"};
// The same text as kListProcess and kProbeStatus, so a change to this path on the appliance has to
// be made in all three.
inline constexpr Endpoint kDiscoverAllNodes{"/api/core-engine/v1/nodes/processes/"};
inline constexpr Endpoint kCreateCluster{"/api/core-engine/v0/clusters/add"};
inline constexpr Endpoint kByocCluster{"/api/k8s-helm-service/importCluster"};
inline constexpr Endpoint kInfra{"/api/core-engine/v1/infra/"};
inline constexpr Endpoint kAddApp{"/api/core-engine/v0/apps/add"};
inline constexpr Endpoint kAddVersion{"/api/core-engine/v0/apps/"};
inline constexpr Endpoint kAddService{"/api/core-engine/v0/services/add"};
inline constexpr Endpoint kCloneService{"/api/core-engine/v0/apps/5d77691168e9cad523e1bd27/duplicateversion"};
inline constexpr Endpoint kAttachProbe{"/api/discover-service-linux/discover/phase2/attachProbes"};
inline constexpr Endpoint kDetachProbe{"/api/discover-service-linux/discover/phase2/detachProbes"};
inline constexpr Endpoint kProbeStatus{"/api/core-engine/v1/nodes/processes/"};
inline constexpr Endpoint kTransform{"/api/transform-service-linux/profiles/containerise/"};
inline constexpr Endpoint kTransformWin{"/api/transform-service-windows/profiles/containerise/"};
inline constexpr Endpoint kValidateBuildBox{"/api/transform-service-linux/validateBuildBox"};
// The spelling is part of the URL that is sent, so altering it here would request a different
// path.
inline constexpr Endpoint kDeploy{"/api/core-engine/v1/apps/deployImmidiate/"};
inline constexpr Endpoint kDeployHelm{"/api/k8s-helm-service/deploy"};
inline constexpr Endpoint kListCluster{"/api/core-engine/v0/clusters"};
inline constexpr Endpoint kListApp{"/api/core-engine/v0/apps"};
inline constexpr Endpoint kGetUsers{"/api/getUsers"};
inline constexpr Endpoint kGetActivity{"/api/getUserActivities/"};
inline constexpr Endpoint kScanImage{"/api/core-engine/v0/apps/versions/images/scan/"};
inline constexpr Endpoint kGetScanImage{"/api/core-engine/v0/apps/versions/images/scan/results/"};
inline constexpr Endpoint kListService{"/api/core-engine/v0/apps/versions/"};
inline constexpr Endpoint kNode{"/api/core-engine/v1/nodes/"};
inline constexpr Endpoint kDeleteCluster{"/api/core-engine/v0/clusters/delete"};
inline constexpr Endpoint kDeleteApp{"/api/core-engine/v0/apps/delete"};
inline constexpr Endpoint kDeleteVersion{"/api/core-engine/v0/apps/versions/"};
inline constexpr Endpoint kServiceEnvs{"/api/core-engine/v0/services/envs"};
inline constexpr Endpoint kBuildVersion{"/api/v0/auth/services/tags"};
inline constexpr Endpoint kOpenshift{"/api/openshift-service/ocp4x"};
inline constexpr Endpoint kProfile{"/api/core-engine/v1/transform/profiles/list/"};
// The same location as kProfile, with the tail as a checked placeholder; with kProfile the caller
// appends the tail and escapes it.
inline constexpr Endpoint kTransformProfiles{"/api/core-engine/v1/transform/profiles/list/{wave_name}"};
inline constexpr Endpoint kLinkedProfiles{"/api/core-engine/v1/transform/profiles/list/linked/ids"};
inline constexpr Endpoint kCheckLinuxConnection{"/api/discover-service-linux/discover/common/checkConnection"};
inline constexpr Endpoint kCheckWinConnection{"/api/discover-service-windows/discover/common/checkConnection"};
inline constexpr Endpoint kCheckLinuxPreReq{"/api/discover-service-linux/discover/common/preRequisiteCheck"};
inline constexpr Endpoint kCheckWinPreReq{"/api/discover-service-windows/discover/common/preRequisiteCheck"};
// Has two distinct placeholders, so a fill must give exactly two values; their order does not
// matter, because they are matched by name.
inline constexpr Endpoint kDownloadCompose{"/api/core-engine/v1/apps/{app_id}/version/{version_id}/downloadcompose"};
inline constexpr Endpoint kDownloadK8sCompose{"/api/core-engine/v1/apps/{app_id}/version/{version_id}/downloadK8sDef"};
inline constexpr Endpoint kUpdateContainerImage{"/api/pellam-service/app/blueprint/container/k8s/k8sContainer/update/{container_id}"};
inline constexpr Endpoint kPellamAppList{"/api/pellam-service/app/list"};
inline constexpr Endpoint kAppBlueprintVersions{"/api/pellam-service/app/get/{application_id}/versions"};
inline constexpr Endpoint kListAppDeployments{"/api/pellam-service/app/blueprint/container/k8s/deployment/list/{deployments_list}"};
inline constexpr Endpoint kContainerList{"/api/pellam-service/app/blueprint/container/k8s/k8sContainer/list/{container_list}"};
inline constexpr Endpoint kByocClusters{"/api/pellam-service/getAllBYOCClusters"};
inline constexpr Endpoint kStartAppDeployments{"/api/pellam-service/startApplicationDeployment"};
// The placeholder stands before a fixed query. Text appended to the filled path would run on from
// "deleted", so another parameter needs a leading '&'.
inline constexpr Endpoint kGetWorkloadList{"/api/pellam-service/app/deployment/listByApp/{application_id}?status=success,failed,inprogress,pending,deleted"};
// The fixed "/true" after the placeholder is why the id has to be filled in and cannot simply be
// appended.
inline constexpr Endpoint kDeleteWorkload{"/api/pellam-service/forceDeleteDeploymentObject/{workload_id}/true"};
// Placeholder names follow no common style: this one takes applicationId where others take
// application_id. Using the wrong one fails the build.
inline constexpr Endpoint kDownloadHelmChart{"/api/pellam-service/downloadHelmChart/{applicationId}/{bluePrintId}"};
inline constexpr Endpoint kAddByocCluster{"/api/pellam-service/addBYOCCluster"};
inline constexpr Endpoint kDeleteByocCluster{"/api/pellam-service/deleteBYOCCluster"};
inline constexpr Endpoint kGetEksBlueprints{"/api/cloud-infra-service/eksBlueprint/get"};
inline constexpr Endpoint kAboutEksBlueprints{"/api/cloud-infra-service/eksBlueprint/about"};
inline constexpr Endpoint kEksBlueprintOutput{"/api/cloud-infra-service/eksBlueprint/output"};
inline constexpr Endpoint kCreateEksBlueprints{"/api/cloud-infra-service/eksBlueprint/createFromGit"};
inline constexpr Endpoint kUpdateEksBlueprints{"/api/cloud-infra-service/eksBlueprint/updateFromGit"};
inline constexpr Endpoint kDeleteEksBlueprints{"/api/cloud-infra-service/eksBlueprint/destroy"};
inline constexpr Endpoint kCreateGitops{"/api/cloud-infra-service/gitOps/create"};
inline constexpr Endpoint kGetGitops{"/api/cloud-infra-service/gitOps/getGitops"};
inline constexpr Endpoint kGetGitopsCommits{"/api/cloud-infra-service/gitOps/getGitopsCommits"};
inline constexpr Endpoint kGitopsDeploy{"/api/cloud-infra-service/gitOps/deploy"};
inline constexpr Endpoint kGitopsPromote{"/api/cloud-infra-service/gitOps/promote"};
inline constexpr Endpoint kOfflineDiscoveryToolDownload{"/api/v0/user/kvtool/download"};
inline constexpr Endpoint kOfflineDiscoveryUpload{"/api/v0/offline/discover/upload"};
inline constexpr Endpoint kAbout{"/api/v0/auth/getServerTime"};
inline constexpr Endpoint kTransformActionsLinux{"/api/transform-service-linux/transformActions/{profile_id}"};
inline constexpr Endpoint kTransformActionsWindows{"/api/transform-service-windows/transformActions/{profile_id}"};
inline constexpr Endpoint kLocalTransformActionLinux{"/api/transform-service-linux/localBuildTransformActions"};
inline constexpr Endpoint kLocalTransformActionWindows{"/api/transform-service-windows/localBuildTransformActions"};
inline constexpr Endpoint kListHostsByProject{"/api/core-engine/v1/nodes/{projectName}/hosts"};
inline constexpr Endpoint kListProcessesByProject{"/api/core-engine/v1/nodes/{projectName}/process?show=process&manual=true"};
// The node comes before the process in the path; giving each value by name keeps the two from
// being swapped unnoticed.
inline constexpr Endpoint kListKvtoolActions{"/api/discover-service-linux/kvtoolActions/{nodeId}/{pid}"};
inline constexpr Endpoint kListLinuxBaseProfiles{"/api/transform-service-linux/transform/profiles/list/{projectName}"};
inline constexpr Endpoint kListWindowsBaseProfiles{"/api/transform-service-windows/transform/profiles/list/{projectName}"};
inline constexpr Endpoint kListLinuxDefaultProfiles{"/api/transform-service-linux/transform/profiles/default/{profileId}"};
inline constexpr Endpoint kListWindowsDefaultProfiles{"/api/transform-service-windows/transform/profiles/default/{profileId}"};

}  // namespace appliance_api
