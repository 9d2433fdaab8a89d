/*
 * Assembles the transform command tree from specs defined in other sources, with build and list
 * one level deeper under local.
 */
#include "commands/transform/register_commands.hpp"

#include "commands/transform/create_image.hpp"
#include "commands/transform/get_dockerfile.hpp"
#include "commands/transform/get_profiles.hpp"
#include "commands/transform/get_transform_actions.hpp"
#include "commands/transform/local_build.hpp"
#include "commands/transform/local_list.hpp"

namespace transform {

// Reads namespace-level specs, so call it after static initialisation, not from the initialiser of
// another global.
cli::CommandSpec commands() {
  return cli::Group("transform", "Transform applications",
                    {
                        kGetProfiles,
                        kGetTransformActions,
                        kCreateImage,
                        kGetDockerfile,
                        cli::Group("local", "TBD", {kLocalBuild, kLocalList}),
                    });
}

}  // namespace transform
