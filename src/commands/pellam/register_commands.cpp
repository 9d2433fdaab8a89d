/*
 * Gathers the command specs of this directory into the single `pellam` group. A further subcommand
 * takes two edits here: an include for its header and an entry in the list.
 */
#include "commands/pellam/register_commands.hpp"

#include "commands/pellam/add_byoc_cluster.hpp"
#include "commands/pellam/convert_yaml_to_helm.hpp"
#include "commands/pellam/delete_byoc_cluster.hpp"
#include "commands/pellam/delete_workload.hpp"
#include "commands/pellam/deploy.hpp"
#include "commands/pellam/download_helm_chart.hpp"
#include "commands/pellam/get_deployed_apps.hpp"
#include "commands/pellam/promote.hpp"
#include "commands/pellam/start_application_deployment.hpp"
#include "commands/pellam/update_containers.hpp"

namespace pellam {

// The specs are globals initialized in other source files, in an order C++ does not fix across
// files, so call this once main has started.
cli::CommandSpec commands() {
  return cli::Group("pellam", "Pellam Operations",
                    {
                        kUpdateContainers,
                        kStartApplicationDeployment,
                        kDeleteWorkload,
                        kDownloadHelmChart,
                        kConvertYamlToHelm,
                        kAddBYOCCluster,
                        kDeleteBYOCCluster,
                        kDeploy,
                        kPromote,
                        kGetDeployedApps,
                    });
}

}  // namespace pellam
