#pragma once
// What the stand-in keeps of the deployment service: application
// blueprints with their versions, deployments and containers, workloads,
// clusters brought by the customer and GitOps commits. Tests seed the
// blueprint side directly (under Appliance::mutex()); the API has no calls
// that create it.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace sim {

struct SimContainer {
  std::string id, name, imageUrl;
};

struct SimDeployment {
  std::string id, name;
  std::vector<SimContainer> containers;
};

struct SimVersion {
  std::string id;
  std::string name;  // the application blueprint's name
  std::string version;
  std::string namespace_;
  std::vector<SimDeployment> deployments;
  std::string chart;  // helm chart archive bytes
};

struct SimApplication {
  std::string id, name;
  std::vector<SimVersion> versions;
};

struct SimWorkload {
  std::string id, name, applicationId, blueprintId, clusterId, environment, nameSpace;
  std::string status = "pending";
};

struct SimCluster {
  std::string id, name, description, type, kubeConfig, clusterConfig, k8sVersion;
};

struct SimGitOpsCommit {
  std::string id, eksBlueprintId, applicationName, appBlueprintId, appBlueprintVersionId, applicationPath,
      applicationNamespace, timeWhenUpdated;
};

struct DeployState {
  std::vector<SimApplication> applications;  // server order
  std::vector<SimWorkload> workloads;
  std::vector<SimCluster> clusters;
  std::vector<SimGitOpsCommit> commits;
  // Probe answers: kubeconfigs holding one of these texts are unreachable.
  std::set<std::string> unreachableServers;
  std::string k8sVersion = "v1.29.4";
};

}  // namespace sim
