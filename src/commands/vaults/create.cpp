#include "commands/vaults/create.hpp"

#include "appliance_api/appliance_client.hpp"
#include "base/json_pretty.hpp"
#include "base/console.hpp"
#include "appliance_api/endpoints.hpp"
#include "base/files.hpp"
#include "base/json_util.hpp"
#include "appliance_api/session.hpp"

namespace vaults {
namespace {

// One member of the kind's vaultPayload and the flag that feeds it; a file
// member carries the text of the file the flag names.
enum class Source { Flag, File, OptionalFile };

struct Member {
  const char* member;
  const char* flag;
  Source source = Source::Flag;
};

// One row of the table. Rows are initialised by position, so a new field belongs at the end with a
// default, or every row has to change.
struct Kind {
  const char* command;
  const char* usage;
  // Sent as the record's type and independent of the command name: the command "ssh" sends
  // "sshkey", and "newrelic" sends "newRelic".
  const char* type;
  std::vector<cli::Flag> flags;  // in help order
  std::vector<Member> payload;   // in the order sent
  // When set, the appliance's answer to the request is written to the output.
  bool printAnswer = false;
  const char* pathSuffix = "";   // registry vaults go to the path with a second slash
  // Left empty, the row is served by createVault; when set, payload, printAnswer and pathSuffix
  // play no part.
  cli::Action own{};             // a kind with a create path of its own (buildbox)
};

cli::Flag text(const char* name, const char* usage) { return cli::Flag::Text(name, usage); }

std::vector<Kind> kinds() {
  return {
      {"aws", "add aws vault", "aws",
       {text("vaultname", "Enter vault"), text("accesskey", "Enter Access key"), text("secretkey", "Enter Secret Key")},
       {{"awsSecretKey", "secretkey"}, {"awsAccessKey", "accesskey"}}},
      {"password", "add username password type vault", "password",
       {text("vaultname", "Enter vault"), text("username", "Enter username "), text("password", "Enter password")},
       {{"username", "username"}, {"password", "password"}},
       true},
      {"ssh", "add ssh vault", "sshkey",
       {text("vaultname", "Enter vault"), text("sshkey", "Enter sshkey path ")},
       {{"sshkey", "sshkey", Source::File}},
       true},
      {"azure", "add azure vault", "azure",
       {text("vaultname", "Enter vault name"), text("subscriptionid", "Enter subscriptionid "),
        text("tenantid", "Enter senantid "), text("clientid", "Enter clientid "),
        text("clientsecret", "Enter clientsecret "), text("clienturl", "Enter clienturl ")},
       {{"tenantId", "tenantid"}, {"clientId", "clientid"}, {"subscriptionId", "subscriptionid"},
        {"clientSecret", "clientsecret"}, {"clientUrl", "clienturl"}}},
      {"dynatrace", "add dynatrace vault", "dynatrace",
       {text("vaultname", "Enter vault name"), text("environmentId", "Enter environmentId "),
        text("paasToken", "Enter paasToken "), text("apiToken", "Enter apiToken ")},
       {{"environmentId", "environmentId"}, {"apiToken", "apiToken"}, {"paasToken", "paasToken"}}},
      {"newrelic", "add newrelic vault", "newRelic",
       {text("vaultname", "Enter vault name"), text("licenseKey", "Enter licenseKey ")},
       {{"licenseKey", "licenseKey"}}},
      {"datadog", "add datadog vault", "dataDog",
       {text("vaultname", "Enter vault name"), text("apiKey", "Enter apiKey ")},
       {{"apiKey", "apiKey"}}},
      {"redhat", "add redhat vault", "redhat",
       {text("vaultname", "Enter vault name"), text("username", "Enter username "),
        text("password", "Enter password "), text("poolId", "Enter poolId ")},
       {{"username", "username"}, {"password", "password"}, {"poolId", "poolId"}}},
      {"gke", "add GKE(Google) vault", "gke",
       {text("vaultname", "Enter vault name"), text("gkeProjectName", "Enter gkeProjectName "),
        text("gkeConfigFile", "Enter gkeConfigFile ")},
       {{"gkeProjectName", "gkeProjectName"}, {"gkeConfigFile", "gkeConfigFile", Source::File}}},
      {"json", "add json vault", "json",
       {text("vaultname", "Enter vault name"), text("json", "Enter json ")},
       {{"json", "json", Source::File}}},
      {"kerberos", "add kerberos vault", "kerberosConfig",
       {text("vaultname", "Enter vault name"), text("domainRealm", "Enter domainRealm "),
        text("domainUsername", "Enter domainUsername "), text("domainPassword", "Enter domainPassword "),
        text("kerberosConfig", "Enter kerberosConfig ")},
       {{"domainRealm", "domainRealm"}, {"domainUsername", "domainUsername"},
        {"domainPassword", "domainPassword"}, {"kerberosConfig", "kerberosConfig", Source::OptionalFile}}},
      {"dockerjson", "add docker json vault", "dockerConfig",
       {text("vaultname", "Enter vault name"), text("dockerConfig", "Enter dockerConfig ")},
       {{"dockerConfig", "dockerConfig", Source::File}}},
      {"buildbox", "add buildbox vault", "buildBox", buildboxFlags(), {}, false, "", vaultBuildbox},
      {"registry", "registry type vault", "containerRegistry",
       {text("vaultname", "Enter vault name"), text("registryType", "Enter registry type"),
        text("registryServer", "Enter registry type"),
        text("vaultId", "Provide vaultId to be used for connecting to the container registry")},
       {{"registryType", "registryType"}, {"server", "registryServer"}, {"vaultId", "vaultId"}},
       false,
       "/"},
  };
}

cli::Result createVault(const Kind& kind, cli::Context& ctx) {
  const std::string name = ctx.String("vaultname");
  if (!haveVaultName(name)) return cli::Reported();
  appliance_api::Headers session = appliance_api::RequireSession();
  const appliance_api::Path path = appliance_api::kVault + kind.pathSuffix;

  base::ordered_json payload = base::ordered_json::object();
  for (const Member& m : kind.payload) {
    const std::string value = ctx.String(m.flag);
    // A krb5.conf is the one file a vault may go without (the domain account
    // is its credential): not given, it is sent empty as it always was.
    if (m.source == Source::Flag || (m.source == Source::OptionalFile && value.empty())) {
      payload[m.member] = value;
      continue;
    }
    // A credential vault without its credential is no vault: nothing is sent.
    const std::string& fileName = value;
    const std::string flag = std::string("--") + m.flag;
    if (fileName.empty()) return cli::Failed(flag + " names no file; no vault was created");
    base::FileRead f = base::ReadWholeFile(fileName);
    if (!f.error.empty()) return cli::Failed("cannot read " + flag + ": " + f.error + "; no vault was created");
    if (!f.content.empty() && f.content.back() == '\n') f.content.pop_back();
    if (f.content.empty()) return cli::Failed(flag + " names an empty file, " + fileName + "; no vault was created");
    payload[m.member] = std::move(f.content);
  }
  appliance_api::ApplianceClient api(session);
  const appliance_api::HttpResponse response = api.Post(path, encodeVaultRecord(name, kind.type, std::move(payload)));
  std::string answer = base::PrettyOrEmpty(appliance_api::BodyOrAbort(response));
  if (kind.printAnswer) base::Out(answer);
  return appliance_api::Refused(response) ? cli::Reported() : cli::Ok();
}

}  // namespace

std::string encodeVaultRecord(const std::string& name, const std::string& type, base::ordered_json payload) {
  base::ordered_json record;
  record["name"] = name;
  record["type"] = type;
  record["vaultPayload"] = std::move(payload);
  return base::EncodeJson(record);
}

bool haveVaultName(const std::string& name) {
  if (!name.empty()) return true;
  base::Out("Invalid usage. Please supply valid creds\n");
  return false;
}

cli::CommandSpec createCommands() {
  std::vector<cli::CommandSpec> commands;
  // The temporary vector lives until the loop ends, so kind may be a reference inside it but must
  // not be kept beyond it.
  for (Kind& kind : kinds()) {
    cli::Action action = kind.own;
    // Captures kind by value because the action runs long after the table is gone; a captured
    // reference would dangle.
    if (!action) action = [kind](cli::Context& ctx) { return createVault(kind, ctx); };
    commands.push_back({.name = kind.command, .usage = kind.usage, .flags = kind.flags, .action = std::move(action)});
  }
  return cli::Group("create", "add a new vault", std::move(commands));
}

}  // namespace vaults
