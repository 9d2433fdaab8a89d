#include "commands/pellam/register_commands.hpp"

#include "commands/pellam/actions.hpp"

namespace pellam {

void registerCommands(cli::Command& pellam) {
  pellam.Leaf("updateContainers", "Update Container", updateContainersFlags(), updatecontainer);
  pellam.Leaf("startApplicationDeployment", "Create Workload / Application Deployment",
              startApplicationDeploymentFlags(), startApplicationDeployment);
  pellam.Leaf("deleteWorkload", "Delete Workload", deleteWorkloadFlags(), deleteWorkload);
  pellam.Leaf("downloadHelmChart", "Download Helm Chart", downloadHelmChartFlags(), downloadHelmChart);
  pellam.Leaf("convertYamlToHelm", "Convert YAML files to helm chart", convertYamlToHelmFlags(), convertYamlToHelm);
  pellam.Leaf("addBYOCCluster", "Add new BYOC Cluster", addBYOCClusterFlags(), addBYOCCluster);
  pellam.Leaf("deleteBYOCCluster", "Delete BYOC Cluster", deleteBYOCClusterFlags(), deleteBYOCCluster);
  pellam.Leaf("deploy", "kvctl gitops publish", deployFlags(), Gitopspublish);
  pellam.Leaf("promote", "kvctl gitops publish", promoteFlags(), Gitopspromote);
  pellam.Leaf("getDeployedApps", "kvctl gitops getcommits", getDeployedAppsFlags(), Getgitopscommits);
}

}  // namespace pellam
