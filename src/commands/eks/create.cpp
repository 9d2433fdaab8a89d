// `eks create`: a blueprint built from a file in a git repository, with an
// AWS and an SSH vault named by the operator.
#include "commands/eks/create.hpp"
#include "commands/vaults/lookups.hpp"
#include "appliance_api/appliance_client.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/peer_text.hpp"
#include "appliance_api/session.hpp"

namespace eks {

cli::Result createeksblueprint(cli::Context& ctx) {
  appliance_api::Headers s = appliance_api::RequireSession();
  const std::string repo = ctx.String("eksGitRepositoryUrl");
  const std::string awsName = ctx.String("awsVaultName");
  const std::string sshName = ctx.String("sshVaultName");
  const std::string blueprint = ctx.String("blueprint");
  if (repo.empty() || awsName.empty() || sshName.empty() || blueprint.empty()) {
    base::Err("Required input parameters not provided\n");
    base::Err("Command usage is : kvctl eks create  --awsVaultName  \"awsVaultName\" --sshVaultName \"sshVaultName\" "
              "--eksGitRepositoryUrl \"git@git.example.com:username/repo.git\" --blueprint \"path to blueprint JSON "
              "file in git\"\n");
    return cli::Reported();
  }
  vaults::VaultId aws = vaults::GetAWSVaultId(awsName);
  if (!aws.ok()) return cli::NotFound(base::VisibleText(aws.error + "\n"), cli::Std::Err);
  vaults::VaultId ssh = vaults::GetSSHVaultId(sshName);
  if (!ssh.ok()) return cli::NotFound(base::VisibleText(ssh.error + "\n"), cli::Std::Err);
  base::ordered_json body;
  body["env"] = ctx.String("env");
  body["sshVaultId"] = ssh.id;
  body["awsVaultId"] = aws.id;
  body["eksGitRepositoryUrl"] = repo;
  body["eksPayloadFileInGit"] = blueprint;
  appliance_api::ApplianceClient api(s);
  const appliance_api::HttpResponse response = api.Post(appliance_api::kCreateEksBlueprints, base::EncodeJson(body), "linux");
  base::Err(base::VisibleText(appliance_api::BodyOrAbort(response) + "\n"));
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

extern const cli::CommandSpec kCreate{
    .name = "create",
    .usage = "Create EKS Blueprint",
    .flags = {cli::Flag::Text("awsVaultName", "AWS vault name"),
              cli::Flag::Text("sshVaultName", "SSH vault name"),
              cli::Flag::Text("eksGitRepositoryUrl", "EKS Git Repo URL"),
              cli::Flag::Text("blueprint", "Payload blueprint file path related to repository"),
              cli::Flag::Text("env", "Environment name of the blueprint (optional; sent empty when not given)")},
    .action = createeksblueprint,
};

}  // namespace eks
