#include "commands/eks/register_commands.hpp"

#include "commands/eks/actions.hpp"

namespace eks {

void registerCommands(cli::Command& eks) {
  eks.Leaf("get", "Get EKS Blueprints", getFlags(), geteksblueprints);
  eks.Leaf("delete", "delete EKS Blueprint", deleteFlags(), deleteeksblueprint);
  eks.Leaf("create", "Create EKS Blueprint", createFlags(), createeksblueprint);
  eks.Leaf("update", "Update EKS Blueprint", updateFlags(), updateeksblueprint);
  eks.Leaf("about", "About EKS Blueprint", {}, about);
  eks.Leaf("output", "EKS Blueprint outputs", outputFlags(), output);
}

}  // namespace eks
