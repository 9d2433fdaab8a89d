// `eks create`: a blueprint built from a file in a git repository, with an
// AWS and an SSH vault named by the operator.
#include "commands/eks/create.hpp"
#include "commands/vaults/lookups.hpp"
#include "core/appliance_client.hpp"
#include "core/console.hpp"
#include "core/endpoints.hpp"
#include "core/peer_text.hpp"
#include "core/session.hpp"

namespace eks {

cli::Result createeksblueprint(cli::Context& ctx) {
  core::Headers s = core::RequireSession();
  const std::string repo = ctx.String("eksGitRepositoryUrl");
  const std::string awsName = ctx.String("awsVaultName");
  const std::string sshName = ctx.String("sshVaultName");
  const std::string blueprint = ctx.String("blueprint");
  if (repo.empty() || awsName.empty() || sshName.empty() || blueprint.empty()) {
    core::Err("Required input parameters not provided\n");
    core::Err("Command usage is : kvctl eks create  --awsVaultName  \"awsVaultName\" --sshVaultName \"sshVaultName\" "
              "--eksGitRepositoryUrl \"git@git.example.com:username/repo.git\" --blueprint \"path to blueprint JSON "
              "file in git\"\n");
    return cli::Reported();
  }
  vaults::VaultId aws = vaults::GetAWSVaultId(awsName);
  if (!aws.ok()) return cli::NotFound(core::VisibleText(aws.error + "\n"), cli::Std::Err);
  vaults::VaultId ssh = vaults::GetSSHVaultId(sshName);
  if (!ssh.ok()) return cli::NotFound(core::VisibleText(ssh.error + "\n"), cli::Std::Err);
  core::ordered_json body;
  body["env"] = ctx.String("env");
  body["sshVaultId"] = ssh.id;
  body["awsVaultId"] = aws.id;
  body["eksGitRepositoryUrl"] = repo;
  body["eksPayloadFileInGit"] = blueprint;
  core::ApplianceClient api(s);
  const core::HttpResponse response = api.Post(core::api::kCreateEksBlueprints, core::EncodeJson(body), "linux");
  core::Err(core::VisibleText(core::BodyOrAbort(response) + "\n"));
  return core::Refused(response) ? cli::Reported() : cli::Ok();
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
