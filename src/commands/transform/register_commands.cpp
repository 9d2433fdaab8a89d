#include "commands/transform/register_commands.hpp"

#include "commands/transform/create_image.hpp"
#include "commands/transform/get_dockerfile.hpp"
#include "commands/transform/get_profiles.hpp"
#include "commands/transform/get_transform_actions.hpp"
#include "commands/transform/local_build.hpp"
#include "commands/transform/local_list.hpp"

namespace transform {

void registerCommands(cli::Command& transform) {
  transform.Leaf("getProfiles", "Get the list of Transform Profiles", getProfilesFlags(), getProfiles);
  transform.Leaf("getTransformActions", "Get the list of Transform Actions", getTransformActionsFlags(),
                 getTransformActions);
  transform.Leaf("createImage", "Build linux process", createImageFlags(), createImage);
  transform.Leaf("getDockerfile", "Get Dockerfile", getDockerfileFlags(), getDockerfile);
  cli::Command& local = transform.Group("local", "TBD");
  local.Leaf("build", "Build Image from buildbox", localBuildFlags(), build);
  local.Leaf("list", "List transforms available on buildbox", localListFlags(), listTransforms);
}

}  // namespace transform
