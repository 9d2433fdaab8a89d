/*
 * Assembles the `discover` command tree from specs that the individual command sources define. It
 * holds no logic of its own: a new subcommand becomes reachable under `discover` only when its
 * spec is placed in one of these groups or directly in the list.
 */
#include "commands/discover/register_commands.hpp"

#include "commands/discover/add_node.hpp"
#include "commands/discover/add_project.hpp"
#include "commands/discover/checks.hpp"
#include "commands/discover/delete_node.hpp"
#include "commands/discover/errorlogs/collect_error_logs.hpp"
#include "commands/discover/get_nodes.hpp"
#include "commands/discover/get_projects.hpp"
#include "commands/discover/offline/local.hpp"
#include "commands/discover/offline/upload.hpp"
#include "commands/discover/start_discover.hpp"
#include "commands/discover/xray.hpp"

namespace discover {

// Call this only once static initialisation is over, for example from main: specs such as
// kStartDiscoverNode are built at run time in other source files, and their order relative to
// another static object is not defined.
cli::CommandSpec commands() {
  using cli::Group;
  return Group("discover", "Run discover screen operations",
               {
                   Group("add", "Perform add operations", {kAddProject, kAddNode}),
                   Group("delete", "delete a node or project", {kDeleteNode}),
                   Group("check", "check the connection to the linux node", {kCheckConnection, kCheckPrerequisites}),
                   Group("start-discover", "run the discovery", {kStartDiscoverNode, kStartDiscoverProject}),
                   Group("get", "get the list", {kGetNodes, kGetProjects, errorlogs::kGetErrorLogs}),
                   offline::kLocal,
                   offline::kUpload,
                   Group("xray", "xray operations", {kXrayStart, kXrayStatus, kXrayLatestStatus, kXrayStop}),
               });
}

}  // namespace discover
