#include "core/endpoints.hpp"

namespace core {

const KVAPi& Endpoints() {
  static const KVAPi table = {
      {"LOGIN", "/api/v0/auth/authenticate"},
      {"CREATEACCOUNT", "/api/core-engine/v0/users/adduser"},
      {"VAULT", "/api/vault-service/v1/vault/"},
      {"VAULTGET", "/api/vault-service/v1/vault/?dependencies=true&limit=999"},
      {"PASSWORD_VAULTS_QUERY", "?filter=password&limit=999"},
      {"LIST_WAVES", "/api/core-engine/v1/nodes/waves"},
      {"SSH_VAULTS_QUERY", "?filter=sshkey&limit=999"},
      {"BUILDBOX_VAULTS_QUERY", "?filter=buildBox&limit=999&type={os_type}"},
      {"AWS_VAULTS_QUERY", "?filter=aws&limit=999"},
      {"CONTAINER_REGISTRY_VAULTS_QUERY", "?filter=containerRegistry&limit=999"},
      {"DISCOVER_ADD_NODE", "/api/core-engine/v1/nodes/addNodesByApplicationName"},
      {"LIST_NODES", "/api/core-engine/v1/nodes/getAllNodeByApplicationName"},
      {"LIST_PROCESS", "/api/core-engine/v1/nodes/processes/"},
      {"DISCOVER_NODE_LINUX", "/api/discover-service-linux/discover"},
      {"DISCOVER_NODE_WINDOWS", "/api/discover-service-windows/discover"},
      {"DISCOVER_ALL_NODES", "/api/core-engine/v1/nodes/processes/"},
      {"CREATE_CLUSTER", "/api/core-engine/v0/clusters/add"},
      {"BYOC_CLUSTER", "/api/k8s-helm-service/importCluster"},
      {"INFRA", "/api/core-engine/v1/infra/"},
      {"ADDAPP", "/api/core-engine/v0/apps/add"},
      {"ADDVERSION", "/api/core-engine/v0/apps/"},
      {"ADDSERVICE", "/api/core-engine/v0/services/add"},
      {"CLONSERVICE", "/api/core-engine/v0/apps/5d77691168e9cad523e1bd27/duplicateversion"},
      {"ATTACH_PROBE", "/api/discover-service-linux/discover/phase2/attachProbes"},
      {"DETACH_PROBE", "/api/discover-service-linux/discover/phase2/detachProbes"},
      {"PROBE_STATUS", "/api/core-engine/v1/nodes/processes/"},
      {"TRANSFORM", "/api/transform-service-linux/profiles/containerise/"},
      {"TRANSFORM_WIN", "/api/transform-service-windows/profiles/containerise/"},
      {"VALIDATE_BUILDBOX", "/api/transform-service-linux/validateBuildBox"},
      {"DEPLOY", "/api/core-engine/v1/apps/deployImmidiate/"},
      {"DEPLOYHELM", "/api/k8s-helm-service/deploy"},
      {"LISTCLUSTER", "/api/core-engine/v0/clusters"},
      {"LISTAPP", "/api/core-engine/v0/apps"},
      {"GETUSERS", "/api/getUsers"},
      {"GETACTIVITY", "/api/getUserActivities/"},
      {"SCANIMAGE", "/api/core-engine/v0/apps/versions/images/scan/"},
      {"GETSCANIMAGE", "/api/core-engine/v0/apps/versions/images/scan/results/"},
      {"LISTSERVICE", "/api/core-engine/v0/apps/versions/"},
      {"NODE", "/api/core-engine/v1/nodes/"},
      {"DELETECLUSTER", "/api/core-engine/v0/clusters/delete"},
      {"DELETEAPP", "/api/core-engine/v0/apps/delete"},
      {"DELETEVER", "/api/core-engine/v0/apps/versions/"},
      {"URLD", "/api/core-engine/v0/services/envs"},
      {"BUILDVERSION", "/api/v0/auth/services/tags"},
      {"OPENSHIFT", "/api/openshift-service/ocp4x"},
      {"PROFILE", "/api/core-engine/v1/transform/profiles/list/"},
      {"TRANSFORM_PROFILES", "/api/core-engine/v1/transform/profiles/list/{wave_name}"},
      {"LINKED_PROFILES", "/api/core-engine/v1/transform/profiles/list/linked/ids"},
      {"CHECK_LINUX_CONNECTION", "/api/discover-service-linux/discover/common/checkConnection"},
      {"CHECK_WIN_CONNECTION", "/api/discover-service-windows/discover/common/checkConnection"},
      {"CHECK_LINUX_PRE_REQ", "/api/discover-service-linux/discover/common/preRequisiteCheck"},
      {"CHECK_WIN_PRE_REQ", "/api/discover-service-windows/discover/common/preRequisiteCheck"},
      {"DOWNLOAD_COMPOSE", "/api/core-engine/v1/apps/{app_id}/version/{version_id}/downloadcompose"},
      {"DOWNLOAD_K8S_COMPOSE", "/api/core-engine/v1/apps/{app_id}/version/{version_id}/downloadK8sDef"},
      {"UPDATE_CONTAINER_IMAGE", "/api/pellam-service/app/blueprint/container/k8s/k8sContainer/update/{container_id}"},
      {"PELLAM_APP_LIST", "/api/pellam-service/app/list"},
      {"APP_BLUEPRINT_VERSIONS", "/api/pellam-service/app/get/{application_id}/versions"},
      {"LIST_APP_DEPLOYMENTS", "/api/pellam-service/app/blueprint/container/k8s/deployment/list/{deployments_list}"},
      {"CONTAINER_LIST", "/api/pellam-service/app/blueprint/container/k8s/k8sContainer/list/{container_list}"},
      {"BYOC_CLUSTERS", "/api/pellam-service/getAllBYOCClusters"},
      {"START_APP_DEPLOYMENTS", "/api/pellam-service/startApplicationDeployment"},
      {"GET_WORKLOAD_LIST", "/api/pellam-service/app/deployment/listByApp/{application_id}?status=success,failed,inprogress,pending,deleted"},
      {"DELETE_WORKLOAD", "/api/pellam-service/forceDeleteDeploymentObject/{workload_id}/true"},
      {"DOWNLOAD_HELM_CHART", "/api/pellam-service/downloadHelmChart/{applicationId}/{bluePrintId}"},
      {"ADD_BYOC_CLUSTER", "/api/pellam-service/addBYOCCluster"},
      {"DELETE_BYOC_CLUSTER", "/api/pellam-service/deleteBYOCCluster"},
      {"GET_EKS_BLUEPRINTS", "/api/cloud-infra-service/eksBlueprint/get"},
      {"ABOUT_EKS_BLUEPRINTS", "/api/cloud-infra-service/eksBlueprint/about"},
      {"EKS_BLUEPRINT_OUTPUT", "/api/cloud-infra-service/eksBlueprint/output"},
      {"CREATE_EKS_BLUEPRINTS", "/api/cloud-infra-service/eksBlueprint/createFromGit"},
      {"UPDATE_EKS_BLUEPRINTS", "/api/cloud-infra-service/eksBlueprint/updateFromGit"},
      {"DELETE_EKS_BLUEPRINTS", "/api/cloud-infra-service/eksBlueprint/destroy"},
      {"CREATE_GITOPS", "/api/cloud-infra-service/gitOps/create"},
      {"GET_GITOPS", "/api/cloud-infra-service/gitOps/getGitops"},
      {"GET_GITOPS_COMMITS", "/api/cloud-infra-service/gitOps/getGitopsCommits"},
      {"GITOPS_DEPLOY", "/api/cloud-infra-service/gitOps/deploy"},
      {"GITOPS_PROMOTE", "/api/cloud-infra-service/gitOps/promote"},
      {"OFFLINE_DISCOVERY_TOOL_DOWNLOAD", "/api/v0/user/kvtool/download"},
      {"OFFLINE_DISCOVERY_UPLOAD", "/api/v0/offline/discover/upload"},
      {"ABOUT", "/api/v0/auth/getServerTime"},
      {"TRANSFORMACTIONS_LINUX", "/api/transform-service-linux/transformActions/{profile_id}"},
      {"TRANSFORMACTIONS_WINDOWS", "/api/transform-service-windows/transformActions/{profile_id}"},
      {"LOCAL_TRANSFORMACTION_LINUX", "/api/transform-service-linux/localBuildTransformActions"},
      {"LOCAL_TRANSFORMACTION_WINDOWS", "/api/transform-service-windows/localBuildTransformActions"},
      {"LIST_HOSTS_BY_PROJECT", "/api/core-engine/v1/nodes/{projectName}/hosts"},
      {"LIST_PROCESSES_BY_PROJECT", "/api/core-engine/v1/nodes/{projectName}/process?show=process&manual=true"},
      {"LIST_KVTOOL_ACTIONS_BY_NODEID_PID", "/api/discover-service-linux/kvtoolActions/{nodeId}/{pid}"},
      {"LIST_LINUX_BASE_PROFILES", "/api/transform-service-linux/transform/profiles/list/{projectName}"},
      {"LIST_WINDOWS_BASE_PROFILES", "/api/transform-service-windows/transform/profiles/list/{projectName}"},
      {"LIST_LINUX_DEFAULT_PROFILES", "/api/transform-service-linux/transform/profiles/default/{profileId}"},
      {"LIST_WINDOWS_DEFAULT_PROFILES", "/api/transform-service-windows/transform/profiles/default/{profileId}"},
  };
  return table;
}

const std::string& Endpoint(const std::string& key) {
  // A key missing here is a programming error; fail loudly, not with a bad URL.
  return Endpoints().at(key);
}

std::string FillPlaceholders(std::string path,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  for (const auto& [name, value] : values) {
    const std::string braced = "{" + name + "}";
    for (size_t at = path.find(braced); at != std::string::npos;
         at = path.find(braced, at + value.size())) {
      path.replace(at, braced.size(), value);
    }
  }
  return path;
}

}  // namespace core
