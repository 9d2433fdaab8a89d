#pragma once
// What the stand-in keeps of the cloud-infrastructure service's EKS
// blueprints. Tests may seed it directly (under Appliance::mutex()).
#include <string>
#include <vector>

namespace sim {

struct SimEksBlueprint {
  std::string id, name, env, status;
  std::vector<std::string> resourcesCreated;
  std::string timeWhenUpdated;  // RFC 3339
  std::string errorLog;
  std::string sshVaultId, awsVaultId, gitRepositoryUrl, payloadFile;
  std::string kubectlCommand, endpoint;  // outputs, once the cluster exists
};

struct EksState {
  std::vector<SimEksBlueprint> blueprints;  // server order
};

}  // namespace sim
